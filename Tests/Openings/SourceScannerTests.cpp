// The scanner on small sources: each case shows one shape of code the player's sources hold, and
// what the scanner must report there (function, then what opens).
#include "SourceScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvane::Openings {
namespace {

// One row of the table below. The name becomes part of the test's own name through the lambda
// given to INSTANTIATE_TEST_SUITE_P, so GoogleTest needs it to be unique and made of letters,
// digits and underscores.
struct ScanCase {
    const char* name;
    const char* source;
    // Compared as a whole vector, so a missing, extra, repeated or reordered entry fails the case.
    // An empty list states that nothing in the source may be reported.
    std::vector<std::string> expected;  // "Function: call", in order of appearance
};

// Joins each opening into one string, so that a single comparison covers function, call and order
// and a failure prints readably. The line number is left out here; LinesAreThoseOfTheSource checks
// it.
std::vector<std::string> Found(const ScanResult& result) {
    std::vector<std::string> found;
    for (const Opening& opening : result.openings)
        found.push_back(opening.function + ": " + opening.call);
    return found;
}

// The expected strings also fix how names are written. Enclosing namespaces are dropped
// (`PakFile::Open`, not `Corvane::EngineCore::PakFile::Open`) while enclosing classes stay.
// `::unlink` and `std::fopen` are reported bare, but file system calls get their full
// `std::filesystem::` name, even when written through the alias `fs` or found by argument. A
// macro's opening is reported once, at its definition: `F`, which uses OPEN_LOG, adds no entry.
const ScanCase kCases[] = {
    {"FreeFunction", R"(static FILE* Read(const char* p) { return fopen(p, "rb"); })", {"Read: fopen"}},
    {"QualifiedDefinition",
     "namespace Corvane::EngineCore {\n"
     "bool PakFile::Open(const String& path) { file = std::fopen(path.GetBuffer(), \"rb\"); return file; }\n"
     "}\n",
     {"PakFile::Open: fopen"}},
    {"MethodInsideItsClass",
     "class Store : public Base<int> {\npublic:\n  void Drop() { ::unlink(path); }\nprivate:\n  int n = 0;\n};\n",
     {"Store::Drop: unlink"}},
    {"NestedClassesAndTemplateQualifier",
     "struct Outer { struct Inner { int Size() const { struct stat s; return stat(p, &s); } }; };\n"
     "template <typename T> void Holder<T>::Load(T x) { opendir(x); }\n",
     {"Outer::Inner::Size: stat", "Holder::Load: opendir"}},
    {"CallInALambdaBelongsToItsFunction",
     "void Outer() {\n  auto go = [&](int x) -> bool { return connect(s, a, l) == 0; };\n  go(1);\n}\n"
     "void After() {}\n",
     {"Outer: connect"}},
    {"CommentsAndStringsAreNotCalls",
     "void F() {\n  // fopen(\"x\", \"r\")\n  /* remove(\"y\") */\n  const char* s = \"open(a, b)\";\n"
     "  const char* r = R\"x(system(\"ls\") \" )x\";\n  char q = '\"'; int n = 1'000; (void)q; (void)n;\n}\n"
     "void G() { system(\"ls\"); }\n",
     {"G: system"}},
    {"MacroBodyBelongsToTheMacro",
     "#define OPEN_LOG(p) \\\n  fopen(p, \"a\")\n#include <fstream>\n#error don't\nvoid F() { OPEN_LOG(x); }\n",
     {"OPEN_LOG (macro): fopen"}},
    {"NamespacesTemplatesAndFunctionTypes",
     "namespace A { namespace {\n"
     "template <typename T, int N = 3> std::vector<T> Load(std::function<void(int)> f) { return rmdir(p); }\n"
     "} }\n",
     {"Load: rmdir"}},
    {"ConstructorInitialisersWithBraces",
     "Folder::Folder(int a) : x{a}, y(b), z{Make(c)} { mkdir(\"d\", 0755); }\n",
     {"Folder::Folder: mkdir"}},
    {"MacroBeforeAFunction",
     "K7Z_EXPORT(void) Start(int n) noexcept(false) { chdir(\"/\"); }\n"
     "auto Late(int n) -> decltype(Make(n)) { return realpath(a, b); }\n",
     {"Start: chdir", "Late: realpath"}},
    {"DestructorsAndOperators",
     "Lock::~Lock() { unlink(p); }\n"
     "bool Probe::operator()(int) const { return access(p, 0) == 0; }\n"
     "bool Probe::operator==(const Probe& o) const { return rename(a, b) == 0; }\n",
     {"Lock::~Lock: unlink", "Probe::operator(): access", "Probe::operator==: rename"}},
    {"OtherMeaningsOfTheSameNames",
     "void F() {\n  sock.connect(a, b, c);\n  p->open(x, y);\n  v.erase(std::remove(v.begin(), v.end(), 3), v.end());\n"
     "  Other::bind(1, 2, 3);\n  auto bind = [](int, const char*) {};\n  bind(1, \"x\");\n  link();\n"
     "  if (accept && !accept(i)) {}\n  struct stat info;\n}\n"
     "int open(const char* path, int flags);\n",
     {}},
    {"FileSystemOperationsAndStreams",
     "namespace fs = std::filesystem;\nbool Exists(const fs::path& p) { return fs::exists(p); }\n"
     "void Make() { std::filesystem::create_directories(p, e); fs::path q = fs::absolute(p); }\n"
     "void Read() { std::ifstream in(path); }\n",
     {"Exists: std::filesystem::exists", "Make: std::filesystem::create_directories", "Read: std::ifstream"}},
    {"FileSystemOperationsFoundThroughTheirArgument",
     "#include <filesystem>\nvoid Check(const std::filesystem::path& p) { if (exists(p)) { remove_all(p); } }\n",
     {"Check: std::filesystem::exists", "Check: std::filesystem::remove_all"}},
    {"InitialisersOutsideFunctions",
     "static FILE* logFile = fopen(\"log\", \"w\");\n"
     "struct Config { std::function<void()> open = [] { creat(\"x\", 0600); }; };\n"
     "auto loader = dlopen(\"libx.so\", RTLD_NOW);\n",
     {"logFile: fopen", "Config::open: creat", "loader: dlopen"}},
    {"CCodeAndLibraryHandles",
     "extern \"C\" {\nint Start(char** argv) { pid_t c; return posix_spawnp(&c, argv[0], 0, 0, argv, environ); }\n}\n"
     "void* Bound() { return (void*)&dlopen; }\n",
     {"Start: posix_spawnp", "Bound: dlopen"}},
    {"MovieLibraryCommandsAndOptionsByName",
     "void Play() { const char* command[] = {\"loadfile\", target.c_str(), nullptr}; run(command); }\n"
     "void Configure() { set(handle, \"config\", \"no\"); set(handle, \"log-file\", path); }\n",
     {"Play: \"loadfile\"", "Configure: \"log-file\""}},
    {"ClassKeysInFunctionHeads",
     "struct stat* Find(const char* p) { static struct stat s; lstat(p, &s); return &s; }\n"
     "enum class Mode : int { A = 1, B };\nclass Later final { void Go() { socket(1, 2, 3); } };\n",
     {"Find: lstat", "Later::Go: socket"}},
};

class SourceScanner : public testing::TestWithParam<ScanCase> {};

TEST_P(SourceScanner, FindsEachOpeningInItsFunction) {
    const ScanResult result = ScanSource(GetParam().source);
    // Checked beside the list because a scan that gave up halfway could still have found the
    // expected openings, above all where the expected list is empty.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(Found(result), GetParam().expected);
}

// Without the lambda GoogleTest would number the cases; with it a failure shows the shape of code
// that broke, as in `Cases/SourceScanner.FindsEachOpeningInItsFunction/FreeFunction`.
INSTANTIATE_TEST_SUITE_P(Cases, SourceScanner, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// A scanner that lost its place could report too few openings and look like a pass. Only a
// non-empty error is asked for, so its wording may change freely. The first source also holds a
// real call: finding it does not excuse the unclosed body.
TEST(SourceScannerErrors, ASourceItCannotFollowIsAnErrorNotASilentPass) {
    const char* const broken[] = {
        "void F() { fopen(a, b);\n",     // a body never closed
        "void F() { }\n}\n",             // a brace closed twice
        "void F() { g(]; }\n",           // brackets crossed
        "/* a comment never closed\n",
        "const char* s = \"never closed;\n",
    };
    for (const char* source : broken)
        EXPECT_NE(ScanSource(source).error, "") << source;
}

TEST(SourceScannerErrors, LinesAreThoseOfTheSource) {
    const ScanResult result = ScanSource("// one\n/* two\nthree */\n#define X \\\n  y\nvoid F()\n{\n  R\"(a\nb)\";\n  unlink(p);\n}\n");
    // An assertion that stops the test, since the next line indexes the first element and an empty
    // vector has none.
    ASSERT_EQ(result.openings.size(), 1u);
    EXPECT_EQ(result.openings[0].line, 10);
}

}  // namespace
}  // namespace Corvane::Openings
