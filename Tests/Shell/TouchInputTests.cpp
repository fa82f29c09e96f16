/*
 * Checks how mouse, finger and accelerometer input turns into client calls. The first test calls
 * Normalise directly and needs no client; the others feed events in and compare the recorded
 * lines, whose order and number both count. In an OnTouchEvent line each bracket is one slot,
 * holding phase, tap count, x and y.
 */
#include "RecordingClient.h"

#include "Shell/Accelerometer.h"
#include "Shell/TouchInput.h"

using Strings = std::vector<std::string>;

using TouchInputTest = RecordingClientTest;

// Positions are in points and sizes in pixels, so the scale joins them: at 640 wide and scale 2, x
// = 160 is pixel 320, the middle, hence 0. The y axis is flipped, with 1 at the top.
TEST(TouchInputNormalise, CornersAndCentres)
{
    struct Case {
        int width, height;
        float scale, px, py, x, y;
    };
    const Case cases[] = {
        {320, 480, 1.0f, 0, 0, -1, 1},       // top left
        {320, 480, 1.0f, 320, 480, 1, -1},   // bottom right
        {320, 480, 1.0f, 160, 240, 0, 0},    // centre
        {640, 960, 2.0f, 160, 240, 0, 0},    // scale 2: the centre in points
        {640, 960, 2.0f, 320, 480, 1, -1},   // scale 2: the bottom-right corner in points
        {480, 320, 1.0f, 0, 320, -1, -1},    // bottom left, landscape
    };
    for (const Case& c : cases) {
        TouchInput input;
        input.SetGeometry(c.width, c.height, c.scale);
        // 9 lies outside the expected range of -1 to 1, so an output that was never written fails
        // the comparison.
        float x = 9, y = 9;
        input.Normalise(c.px, c.py, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.width << "x" << c.height << " at " << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(y, c.y) << c.width << "x" << c.height << " at " << c.px << "," << c.py;
    }
}

TEST_F(TouchInputTest, LeftButtonIsAOneFingerTouch)
{
    client.multiTouch = true;
    TouchInput input;
    input.SetGeometry(320, 480, 1.0f);
    input.OnMouseMotion(10, 10); // hovering is not a touch
    // The last argument, 2, comes back as the tap count of the press and of the move after it; the
    // release reports 0 taps although it passes 1.
    input.OnMouseButton(true, 0, 0, 2);
    input.OnMouseMotion(160, 240);
    input.OnMouseButton(false, 320, 480, 1);
    const Strings expected = {
        "OnMouseMove(-1, 1)", "OnMouseButtonDown()",
        "OnTouchEvent([1 2 -1 1] [0 0 0 0] [0 0 0 0] [0 0 0 0] [0 0 0 0])",
        "OnMouseMove(0, 0)",
        "OnTouchEvent([2 2 0 0] [0 0 0 0] [0 0 0 0] [0 0 0 0] [0 0 0 0])",
        "OnMouseMove(1, -1)", "OnMouseButtonUp()",
        "OnTouchEvent([4 0 1 -1] [0 0 0 0] [0 0 0 0] [0 0 0 0] [0 0 0 0])",
    };
    // Comparing the whole list also proves that the hover at (10, 10) sent no line.
    EXPECT_EQ(client.Take(), expected);
}

TEST_F(TouchInputTest, FingersKeepTheirSlotsUpToFive)
{
    TouchInput input;
    input.SetGeometry(320, 480, 1.0f);
    // Multi-touch off: one finger is the mouse, two fingers send nothing.
    input.OnFinger(7, TouchInput::kBegan, 160, 240);
    // The second finger's press and move must add no lines to those of the first.
    input.OnFinger(8, TouchInput::kBegan, 0, 0);
    input.OnFinger(8, TouchInput::kMoved, 0, 480);
    EXPECT_EQ(client.Take(), (Strings{"OnMouseMove(0, 0)", "OnMouseButtonDown()"}));
    input.OnFinger(7, TouchInput::kEnded, 160, 240);
    input.OnFinger(8, TouchInput::kEnded, 0, 480);
    EXPECT_EQ(client.Take(), (Strings{"OnMouseMove(-1, -1)", "OnMouseButtonUp()"}))
        << "the last finger up is the lone contact again";

    client.multiTouch = true;
    // Finger n lands at x = 32n, so 32 of 320 gives -0.8 and each next finger lies 0.2 further
    // right, up to 0 for the fifth.
    for (int finger = 1; finger <= 6; ++finger)
        input.OnFinger(finger, TouchInput::kBegan, 32.0f * static_cast<float>(finger), 0);
    Strings calls = client.Take();
    // The first finger accounts for three lines, two mouse and one touch, and fingers two to five
    // for one each.
    ASSERT_EQ(calls.size(), 7u) << "one finger is the mouse; the sixth finds no slot";
    EXPECT_EQ(calls.back(), "OnTouchEvent([3 1 -0.8 1] [3 1 -0.6 1] [3 1 -0.4 1] [3 1 -0.2 1] [1 1 0 1])");
    input.OnFinger(6, TouchInput::kMoved, 0, 0);
    EXPECT_TRUE(client.Take().empty());
    // Lifting the second finger: sent as ended with no taps, and its slot empties; the others stay.
    input.OnFinger(2, TouchInput::kEnded, 64, 0);
    // The move shows the second slot now zeroed while the third finger stays in the third slot: no
    // contact shifts down to fill the gap.
    input.OnFinger(3, TouchInput::kMoved, 96, 240);
    const Strings expected = {
        "OnTouchEvent([3 1 -0.8 1] [4 0 -0.6 1] [3 1 -0.4 1] [3 1 -0.2 1] [3 1 0 1])",
        "OnTouchEvent([3 1 -0.8 1] [0 0 0 0] [2 1 -0.4 0] [3 1 -0.2 1] [3 1 0 1])",
    };
    EXPECT_EQ(client.Take(), expected);
}

// x and y pass through unchanged. Sampling an object with no sensor sends the same line as a
// reading of (0, 0, -1).
TEST_F(TouchInputTest, AccelerometerSendsZNegated)
{
    Accelerometer::DidAccelerate(0, 0, -1);
    Accelerometer::DidAccelerate(0.5f, -0.25f, 0.75f);
    Accelerometer sensorless;
    sensorless.Sample();
    EXPECT_EQ(client.Take(),
              (Strings{"OnAccelerometer(0, 0, 1)", "OnAccelerometer(0.5, -0.25, -0.75)", "OnAccelerometer(0, 0, 1)"}));
}
