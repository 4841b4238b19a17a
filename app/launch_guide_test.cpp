/*
 * Checks the launch picture from its bytes to its window: decoding, fitting, the owner-drawn
 * button, the window's placement, and opening, painting and closing it. Decoding and geometry are
 * tested as plain functions. Painting goes into a memory canvas filled with a marker colour, so
 * that pixels can be read back and untouched ones recognised. The window tests share the global
 * userInterface: a test puts a picture into its guide field first, and openGuide and the paint
 * code read it from there. They send messages directly, so a handler has finished by the time the
 * next check runs.
 */
#include "app/launch_guide.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/test/caption_pixels.h"
#include "app/test/window_test_support.h"
#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {
namespace {

using test::memoryCanvas;

// The pictures painted in these tests use other colours, so a pixel that still has this one was
// not painted.
constexpr COLORREF unpainted = 0x00123456;

// A picture in one colour, as decodeGuide lays it out.
guideImage solidImage(int32_t width, int32_t height, COLORREF c) {
  // Built by appending, so the pixels run row by row from the top without gaps, which is the
  // layout draw hands to StretchDIBits.
  guideImage image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < width * height; ++i) {
    // Bytes go in as blue, green, red and zero: RGB(200, 10, 20) is stored as 20, 10, 200, 0.
    image.pixels.insert(image.pixels.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
  }
  return image;
}

// Compares channel by channel, with the tolerance itself still allowed. The channel bytes widen to
// int before the subtraction, so a negative difference reaches std::abs intact.
bool similar(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TEST(LaunchPicture, CompiledInPictureDecodesToBlueGreenRedZero) {
  const guideImage image = loadGuide();
  // The three size checks must stop the test when they fail, because the pixel lookup below
  // indexes with a fixed row width of 1280 and has no bounds check.
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 545);
  ASSERT_EQ(image.pixels.size(), 1280u * 545u * 4u);
  // Starts at the fourth byte and steps by four, so it visits just the padding bytes. decodeWith
  // zeroes the buffer and then writes only the three colour bytes of a pixel.
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 0) << i;
  auto pixel = [&](int x, int y) {
    // Pixel (138, 10) is number 10 * 1280 + 138 = 12938, so its blue byte is at 51752. Red is two
    // bytes further on, which is why the indexes run backwards into RGB.
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 1280 + x) * 4];
    return RGB(p[2], p[1], p[0]);
  };
  // Reference colours from an independent decoder; decoders may differ by a rounding step.
  struct {
    int x, y;
    COLORREF rgb;
  } const samples[] = {
      {138, 10, RGB(43, 43, 43)},     // menu bar
      {498, 110, RGB(50, 50, 50)},    // open menu
      {484, 148, RGB(39, 112, 214)},  // highlighted entry
      {568, 16, RGB(255, 207, 0)},    // yellow mark
      {19, 495, RGB(12, 34, 84)},     // caption band
      {811, 505, RGB(11, 32, 79)},   {398, 420, RGB(18, 18, 18)},
  };
  for (const auto& s : samples) {
    // With a tolerance of 3 per channel, a reference value of 43 accepts 40 to 46.
    EXPECT_TRUE(similar(pixel(s.x, s.y), s.rgb, 3))
        << s.x << "," << s.y << ": " << std::hex << pixel(s.x, s.y) << " vs " << s.rgb;
  }
}

TEST(LaunchPicture, UndecodableBytesGiveTheEmptyPicture) {
  // No bytes, bytes that are not a JPEG, and a JPEG that breaks off in its header. The last needs
  // its length of 11 spelled out: built from the pointer alone, the string would end at its first
  // zero byte, after four bytes.
  for (std::string bytes : {std::string(), std::string("not a picture"),
                            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)}) {
    const guideImage image = decodeGuide(bytes);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
  }
}

// For the large button, 1280 * 175 / 545 gives a width of 411, below the 412 available, and 545 *
// 411 / 1280 gives a height of 174. Both divisions round down, so the result can be a pixel short
// of the area. In the tall case the width is the limit: 100 wide, 42 high, and (1000 - 42) / 2
// puts the top at 479.
TEST(LaunchPicture, FittedKeepsTheAspectAndCentres) {
  struct {
    int32_t w, h;
    rect r;
    // False means that fitted must return nothing; the expected rectangle is then not read.
    bool drawn;
    rect expected;
  } const cases[] = {
      {1280, 545, {0, 0, 412, 175}, true, {0, 0, 411, 174}},        // the large button, 96 DPI
      {1280, 545, {0, 0, 515, 219}, true, {0, 0, 514, 218}},        // the same at 120 DPI
      {1280, 545, {15, 15, 1065, 462}, true, {15, 15, 1064, 461}},  // first paint of the window
      {1280, 545, {10, 0, 110, 1000}, true, {10, 479, 110, 521}},   // tall: centred vertically
      {100, 100, {0, 0, 300, 100}, true, {100, 0, 200, 100}},       // wide: centred across
      {1280, 545, {0, 0, 0, 100}, false, {}},
      {1280, 545, {50, 50, 40, 60}, false, {}},
      {0, 0, {0, 0, 100, 100}, false, {}},
  };
  for (const auto& c : cases) {
    const std::optional<rect> got = fitted(c.w, c.h, c.r);
    ASSERT_EQ(got.has_value(), c.drawn);
    // Cases without a rectangle end here, since reading an empty optional is undefined.
    if (!got) continue;
    EXPECT_EQ(got->left, c.expected.left);
    EXPECT_EQ(got->top, c.expected.top);
    EXPECT_EQ(got->right, c.expected.right);
    EXPECT_EQ(got->bottom, c.expected.bottom);
  }
}

TEST(LaunchPicture, DrawFittedTouchesOnlyTheFittedRectangle) {
  const guideImage image = solidImage(8, 4, RGB(200, 10, 20));
  memoryCanvas canvas(60, 60, unpainted);
  drawFitted(image, canvas.dc(), {10, 10, 50, 50});  // 40 x 20 centred: y 20 to 40
  // The right and bottom edges are exclusive: column 49 and row 39 are the last ones painted, and
  // row 40 is already outside.
  EXPECT_EQ(canvas.at(10, 20), RGB(200, 10, 20));
  EXPECT_EQ(canvas.at(49, 39), RGB(200, 10, 20));
  EXPECT_EQ(canvas.at(30, 19), unpainted);
  EXPECT_EQ(canvas.at(30, 40), unpainted);
  EXPECT_EQ(canvas.count({0, 0, 60, 60}, RGB(200, 10, 20)), 40 * 20);

  // Neither call may paint: the first has no pixels, the second a rectangle of height zero. The
  // canvas keeps the 800 pixels drawn above, which leaves 3600 - 800 = 2800 unpainted.
  drawFitted(guideImage{}, canvas.dc(), {0, 0, 60, 60});
  drawFitted(image, canvas.dc(), {0, 0, 60, 0});
  EXPECT_EQ(canvas.count({0, 0, 60, 60}, unpainted), 60 * 60 - 40 * 20);
}

using LaunchPictureWindow = test::windowStateTest;

TEST_F(LaunchPictureWindow, ButtonShowsPictureCaptionAndFocusAroundTheCaptionOnly) {
  test::preparePainting(96, 512);
  const COLORREF picture = RGB(30, 140, 90);
  userInterface.guide = solidImage(1280, 545, picture);
  // Paints the button in the given item state on a fresh canvas. The canvases live on the heap and
  // are returned, so that the results for several states can be compared pixel by pixel further
  // down.
  auto paint = [](UINT state) {
    auto canvas = std::make_unique<memoryCanvas>(412, 203, unpainted);
    DRAWITEMSTRUCT item{};
    item.CtlID = guideButtonId;
    item.itemState = state;
    item.hDC = canvas->dc();
    // At 96 DPI the caption band takes the lowest 28 of the 203 rows, which leaves the picture an
    // area of 412 x 175.
    item.rcItem = {0, 0, 412, 203};
    paintGuideButton(item);
    return canvas;
  };
  auto plain = paint(0);
  EXPECT_EQ(plain->at(0, 0), picture);
  // The last column and the last row of the fitted picture; one further either way is footer
  // colour.
  EXPECT_EQ(plain->at(410, 173), picture);
  EXPECT_EQ(plain->at(411, 100), userInterface.colours.footer);  // the fitted picture is 411 x 174
  EXPECT_EQ(plain->at(200, 174), userInterface.colours.footer);
  EXPECT_EQ(plain->at(2, 190), userInterface.colours.footer);
  // The caption band, pixel for pixel: the caption in the link colour on the footer.
  const RECT band{0, 175, 412, 203};
  EXPECT_EQ(test::captionDifference(*plain, band, band, L"点击放大启动图",
                                    userInterface.fonts.normal.get(), userInterface.colours.link,
                                    userInterface.colours.footer),
            0);
  // The caption must stay inside its band: no pixel of its colour may appear in the picture area.
  EXPECT_EQ(plain->count({0, 0, 412, 175}, userInterface.colours.link), 0);

  // Pressed looks the same; the focus rectangle runs from (3, 178) to (409, 200).
  auto pressed = paint(ODS_SELECTED);
  // The band of rows 175 to 203, drawn in by 3 pixels on every side, gives the rectangle named
  // above.
  auto focused = paint(ODS_FOCUS);
  auto hidden = paint(ODS_FOCUS | ODS_NOFOCUSRECT);
  int pressedDiff = 0, hiddenDiff = 0, onFocusLine = 0, offFocusLine = 0;
  for (int y = 0; y < 203; ++y) {
    for (int x = 0; x < 412; ++x) {
      pressedDiff += pressed->at(x, y) != plain->at(x, y);
      hiddenDiff += hidden->at(x, y) != plain->at(x, y);
      // The focus rectangle is dotted, so part of its outline keeps the plain colour. Only pixels
      // that did change are sorted into on or off the line.
      if (focused->at(x, y) == plain->at(x, y)) continue;
      const bool onLine = ((x == 3 || x == 408) && y >= 178 && y < 200) ||
                          ((y == 178 || y == 199) && x >= 3 && x < 409);
      (onLine ? onFocusLine : offFocusLine) += 1;
    }
  }
  EXPECT_EQ(pressedDiff, 0);
  EXPECT_EQ(hiddenDiff, 0);
  // The outline of a 406 x 22 rectangle has 852 pixels. The bound lies well below half of that, so
  // it does not depend on how the dots fall.
  EXPECT_GT(onFocusLine, 200);
  EXPECT_EQ(offFocusLine, 0);
}

// Under a contrast theme the picture keeps its own colours: it shows the host's menus as they
// look. Its caption takes the button text colour of the footer's links, on the button face.
TEST_F(LaunchPictureWindow, ContrastThemeKeepsThePicture) {
  // The replaced services report a contrast theme and its colours, so the result does not depend
  // on the theme of the machine that runs the test.
  userInterface.services.highContrast = [] { return true; };
  // Magenta answers for every index except the two expected ones. The count at the end of the test
  // would therefore reveal another system colour that found its way into the button.
  userInterface.services.systemColour = [](int index) {
    return index == COLOR_BTNTEXT   ? RGB(255, 255, 0)
           : index == COLOR_BTNFACE ? RGB(16, 16, 16)
                                    : RGB(255, 0, 255);
  };
  test::preparePainting(96, 512);
  const COLORREF picture = RGB(30, 140, 90);
  userInterface.guide = solidImage(1280, 545, picture);
  memoryCanvas canvas(412, 203, unpainted);
  DRAWITEMSTRUCT item{};
  item.CtlID = guideButtonId;
  item.hDC = canvas.dc();
  item.rcItem = {0, 0, 412, 203};
  paintGuideButton(item);
  EXPECT_EQ(canvas.at(0, 0), picture);
  EXPECT_EQ(canvas.at(410, 173), picture);
  EXPECT_EQ(canvas.at(2, 190), RGB(16, 16, 16));
  const RECT band{0, 175, 412, 203};
  EXPECT_EQ(
      test::captionDifference(canvas, band, band, L"点击放大启动图",
                              userInterface.fonts.normal.get(), RGB(255, 255, 0), RGB(16, 16, 16)),
      0);
  EXPECT_EQ(canvas.count({0, 0, 412, 203}, RGB(255, 0, 255)), 0);
}

// On the first area the cap decides: the picture is 1050 x 447, and with a frame of 16 x 39 and
// two margins of 15 the window is 1096 x 516. On the second the height decides: (500 - 39 - 60) *
// 1280 / 545 = 941. On the third the width does: 1024 - 16 - 60 = 948. The fourth is the third
// moved by (100, 50), and the last leaves a negative width.
TEST(LaunchPicture, WindowPlacementOnSeveralWorkAreas) {
  struct {
    rect area;
    bool opens;
    int32_t x, y, w, h;
  } const cases[] = {
      {{0, 0, 1920, 1040}, true, 412, 262, 1096, 516},
      {{0, 0, 1366, 500}, true, 189, 15, 987, 469},
      {{0, 0, 1024, 728}, true, 15, 128, 994, 472},
      {{100, 50, 1124, 778}, true, 115, 178, 994, 472},
      {{0, 0, 60, 60}, false, 0, 0, 0, 0},
  };
  // The cap of 1050 goes through scaled, so the expected sizes hold for 96 DPI only.
  userInterface.dpi = 96;
  for (const auto& c : cases) {
    const std::optional<rect> got = guideWindowPlacement(c.area, 16, 39, 15, 1280, 545);
    ASSERT_EQ(got.has_value(), c.opens);
    if (!got) continue;
    EXPECT_EQ(got->left, c.x);
    EXPECT_EQ(got->top, c.y);
    EXPECT_EQ(got->right - got->left, c.w);
    EXPECT_EQ(got->bottom - got->top, c.h);
  }
  // A picture without a size is refused before the placement divides by its width or height.
  EXPECT_FALSE(guideWindowPlacement({0, 0, 1920, 1040}, 16, 39, 15, 0, 0).has_value());
}

TEST_F(LaunchPictureWindow, OpensOverTheDisabledMainWindowAndEscapeClosesIt) {
  test::openMainWindow(96);
  HWND main = userInterface.window;
  // Without a picture nothing opens.
  openGuide();
  EXPECT_EQ(userInterface.preview, nullptr);

  userInterface.guide = loadGuide();
  ASSERT_FALSE(userInterface.guide.pixels.empty());
  // The window's WM_DESTROY handler gives the focus to userInterface.guideButton, so a real
  // control must be there to receive it.
  userInterface.guideButton =
      CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 20, main,
                      reinterpret_cast<HMENU>(103), userInterface.instance, nullptr);
  // Each round closes the window another way, and the next round shows that it can be opened again
  // afterwards.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    SendMessageW(main, WM_COMMAND, guideButtonId, 0);
    // Kept in a local because closing sets userInterface.preview to null, while the checks below
    // still need the handle.
    HWND preview = userInterface.preview;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(GetWindow(preview, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindowVisible(preview));
    EXPECT_EQ(GetFocus(), preview);
    EXPECT_EQ(test::windowText(preview), L"Pelmora 启动方式");
    // A second command while it is open does nothing.
    SendMessageW(main, WM_COMMAND, guideButtonId, 0);
    // Disabling a window blocks mouse and keyboard input but not sent messages, so the second
    // command does reach the main window, and the check at the top of openGuide has to turn it
    // away.
    EXPECT_EQ(userInterface.preview, preview);
    // The client is the picture plus a 15-pixel margin all round, centred.
    RECT client{};
    GetClientRect(preview, &client);
    const int w = client.right - 30, h = client.bottom - 30;
    // This is the cap, so the test needs a work area with room for a picture of that width; on a
    // smaller one the window would be narrower.
    EXPECT_EQ(w, 1050);
    EXPECT_EQ(h, 545 * w / 1280);

    // Other keys do nothing.
    SendMessageW(preview, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(IsWindow(preview));
    if (way == 0) SendMessageW(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    if (way == 1) SendMessageW(preview, WM_CLOSE, 0, 0);
    // DefWindowProcW turns SC_CLOSE into WM_CLOSE, so this way joins the previous one in
    // guideWindowProc.
    if (way == 2) SendMessageW(preview, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_EQ(userInterface.preview, nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetFocus(), userInterface.guideButton);
    EXPECT_FALSE(test::takeQuitMessage());  // only the main window ends the program
  }
}

// Another program's window behind the installer: a top-level window of a thread of its own,
// with its own message loop. The foreground window is one for the whole desktop, unlike the focus,
// which each thread keeps for itself.
class otherProgramWindow {
 public:
  otherProgramWindow() {
    // The constructor waits for this event, so the thread has stored its id and window handle
    // before another thread reads them.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      threadId_ = GetCurrentThreadId();
      window_ = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                40, 40, 300, 200, nullptr, nullptr, nullptr, nullptr);
      SetEvent(ready);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      // A window can be destroyed only by the thread that created it, so this happens here, after
      // the loop has ended, and not in the destructor.
      DestroyWindow(window_);
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
  }
  ~otherProgramWindow() {
    // WM_QUIT makes GetMessageW return 0 and so ends the loop. The join must follow before the
    // members go, because the thread uses them through this.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
};

TEST_F(LaunchPictureWindow, ClosingThePictureLeavesTheInstallerInFront) {
  const otherProgramWindow other;
  ASSERT_NE(other.window(), nullptr);
  test::openMainWindow(96);
  HWND main = userInterface.window;
  userInterface.guide = loadGuide();
  userInterface.guideButton =
      CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 20, main,
                      reinterpret_cast<HMENU>(103), userInterface.instance, nullptr);
  const struct {
    const char* name;
    UINT message;
    WPARAM wParam;
  } ways[] = {{"Escape", WM_KEYDOWN, VK_ESCAPE},
              {"close box", WM_SYSCOMMAND, SC_CLOSE},
              {"WM_CLOSE", WM_CLOSE, 0}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Every round starts with the main window in front; otherwise the last check could fail for a
    // reason that has nothing to do with closing.
    SetForegroundWindow(main);
    ASSERT_EQ(GetForegroundWindow(), main);
    SendMessageW(main, WM_COMMAND, guideButtonId, 0);
    HWND preview = userInterface.preview;
    ASSERT_NE(preview, nullptr);
    // The picture window must really be in the foreground before it is closed: only the
    // destruction of the active window makes the system choose a successor.
    ASSERT_TRUE(test::pumpUntil([&] { return GetForegroundWindow() == preview; }));

    SendMessageW(preview, way.message, way.wParam, 0);
    ASSERT_FALSE(IsWindow(preview));
    // The condition never holds, so this keeps handling messages for the whole 200 ms and gives a
    // late change of the foreground time to show.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(GetForegroundWindow(), main) << "the other program's window came to the front";
    EXPECT_TRUE(IsWindowEnabled(main));
  }
}

TEST_F(LaunchPictureWindow, ErasingPaintsFooterAndTheFittedPicture) {
  test::openMainWindow(96);
  const COLORREF picture = RGB(250, 20, 120);
  userInterface.guide = solidImage(1280, 545, picture);
  openGuide();
  ASSERT_NE(userInterface.preview, nullptr);
  RECT client{};
  GetClientRect(userInterface.preview, &client);
  memoryCanvas canvas(client.right, client.bottom, unpainted);
  // Sent by hand with the canvas as the device context, so the test reads exactly what the handler
  // paints and nothing from the screen.
  EXPECT_EQ(
      SendMessageW(userInterface.preview, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0),
      1);
  EXPECT_EQ(canvas.at(5, 5), userInterface.colours.footer);
  EXPECT_EQ(canvas.at(14, 14), userInterface.colours.footer);
  EXPECT_EQ(canvas.at(15, 15), picture);
  // Fitting rounds down once more: a 1080 x 477 client has 1050 x 447 inside its margins, and the
  // picture comes out at 1049 x 446. Its last column is 15 + 1049 - 1 = 1063, which is 17 less
  // than the client width, not 16.
  EXPECT_EQ(canvas.at(client.right - 17, client.bottom - 17), picture);
  EXPECT_EQ(canvas.at(client.right - 1, client.bottom - 1), userInterface.colours.footer);
  EXPECT_EQ(canvas.count({0, 0, client.right, client.bottom}, unpainted), 0);

  // Lower than two margins: only the background.
  RECT outer{0, 0, 600, 20};
  // Turns the wanted client size into an outer size, which is what SetWindowPos expects.
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetWindowPos(userInterface.preview, nullptr, 0, 0, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(userInterface.preview, &client);
  // With a client 20 pixels high the inner rectangle runs from 15 to 5, and fitted returns nothing
  // for a negative height. The check makes sure the window really became that low.
  ASSERT_LT(client.bottom, 30);
  // Keeps the canvas at least one pixel in size, even if the client area has shrunk to nothing.
  memoryCanvas narrow(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1), unpainted);
  SendMessageW(userInterface.preview, WM_ERASEBKGND, reinterpret_cast<WPARAM>(narrow.dc()), 0);
  EXPECT_EQ(narrow.count({0, 0, client.right, client.bottom}, picture), 0);
}

}  // namespace
}  // namespace pel
