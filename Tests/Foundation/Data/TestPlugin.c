/* A small library that the DynamicLibrary tests load at run time. */
int CorvaneTestPluginAnswer(void)
{
    return 42;
}
