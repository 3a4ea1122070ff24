// The web-view layer's pieces that need no browser: surfaces, the picture
// path, the pipe's message splitting, values, texts and key events.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/webview/internal/Browser.h"
#include "compat/webview/internal/KeyNames.h"
#include "compat/webview/WebCore.h"

using namespace webview;

namespace {

// A w x h RGBA picture whose pixel (x, y) is (x, y, x + y, 200).
std::vector<unsigned char> Pattern(int w, int h) {
  // The cast comes first so that the whole product is computed in size_t rather than int.
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(x + y);
      p[3] = 200;
    }
  return px;
}

TEST(BitmapSurface, CopyToHonoursPitchOrderAndFlip) {
  BitmapSurface s(3, 2);
  auto px = Pattern(3, 2);
  // The first rectangle is the part of the picture to read and the second is where it lands on the
  // surface, both as x, y, width, height. The 12 is the picture's row span: 3 pixels of 4 bytes.
  s.Paint(px.data(), 12, {0, 0, 3, 2}, {0, 0, 3, 2});
  EXPECT_TRUE(s.is_dirty());

  struct Case {
    bool rgba, flip;
    // Three pixels fill 12 bytes, so a pitch of 20 leaves 8 bytes of padding per row and a pitch
    // of 16 leaves 4.
    int pitch;
  } cases[] = {{true, false, 12}, {true, false, 20}, {false, false, 16}, {true, true, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rgba << c.flip << c.pitch);
    // No channel of the pattern here equals 0xAB (171): colours stay at 3 or below and alpha is
    // 200. A byte that still holds it was therefore not written.
    std::vector<unsigned char> dst(static_cast<size_t>(c.pitch) * 2, 0xAB);
    s.CopyTo(dst.data(), c.pitch, 4, c.rgba, c.flip);
    for (int y = 0; y < 2; ++y) {
      // With the flip, output row 0 has to show source row 1 and the other way round.
      const int srcRow = c.flip ? 1 - y : y;
      for (int x = 0; x < 3; ++x) {
        const unsigned char* d = &dst[static_cast<size_t>(y) * c.pitch + x * 4];
        // Without the rgba flag, red and blue trade places: red sits at byte 2 and blue at byte 0,
        // while green and alpha keep theirs.
        EXPECT_EQ(d[c.rgba ? 0 : 2], x);
        EXPECT_EQ(d[1], srcRow);
        EXPECT_EQ(d[c.rgba ? 2 : 0], x + srcRow);
        EXPECT_EQ(d[3], 200);
      }
      // The padding behind the 12 pixel bytes belongs to the caller and must keep its fill.
      for (int b = 12; b < c.pitch; ++b) EXPECT_EQ(dst[static_cast<size_t>(y) * c.pitch + b], 0xAB);
    }
  }
  // A row span narrower than the surface is never overrun; other depths copy nothing.
  std::vector<unsigned char> narrow(8 * 2, 0xAB);
  // Only two of the three pixels fit into an 8-byte row. Writing all three would spill into the
  // next row, and on the last row past the end of the buffer.
  s.CopyTo(narrow.data(), 8, 4, true, false);
  EXPECT_EQ(narrow[8], 0);  // second row, first pixel
  std::vector<unsigned char> untouched(12 * 2, 0xAB);
  // A depth of 3 bytes per pixel is not supported, and the call must leave the destination alone
  // instead of writing a partial picture.
  s.CopyTo(untouched.data(), 12, 3, true, false);
  EXPECT_EQ(untouched, std::vector<unsigned char>(24, 0xAB));
}

TEST(BitmapSurface, PaintClipsToTheSmallerOfPictureAndSurface) {
  struct Case {
    int pw, ph;  // picture
    // The sizes cover a picture larger on both axes, one smaller on both, and one that is wider
    // but shorter (8x2 into 3x5), which shows that width and height are clipped independently.
    int sw, sh;  // surface
  } cases[] = {{8, 6, 4, 3}, {4, 3, 8, 6}, {8, 2, 3, 5}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " into " << c.sw << "x" << c.sh);
    BitmapSurface s(c.sw, c.sh);
    auto px = Pattern(c.pw, c.ph);
    // The target rectangle has the picture's size, not the surface's, so any clipping has to
    // happen inside Paint.
    s.Paint(px.data(), c.pw * 4, {0, 0, c.pw, c.ph}, {0, 0, c.pw, c.ph});
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) {
        const unsigned char* p = s.buffer() + (static_cast<size_t>(y) * c.sw + x) * 4;
        if (x < c.pw && y < c.ph) {
          EXPECT_EQ(p[0], x);
          EXPECT_EQ(p[1], y);
          EXPECT_EQ(p[3], 200);
        } else {
          // Pixels the picture does not reach keep the alpha of a new surface, which is 0.
          EXPECT_EQ(p[3], 0);
        }
      }
  }
  // Rectangles hanging off either side are trimmed from the same side.
  BitmapSurface s(4, 4);
  auto px = Pattern(4, 4);
  // The target starts at x = -1, so its first column is lost and the source must lose its first
  // column too: x moves from 1 to 2. The row needs no trimming, so surface (0, 2) shows picture
  // (2, 1). Trimming only the target would put picture (1, 1) there.
  s.Paint(px.data(), 16, {1, 1, 3, 3}, {-1, 2, 3, 3});
  const unsigned char* p = s.buffer() + (2 * 4 + 0) * 4;  // (0, 2) took picture (2, 1)
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 1);
  // Row 1 lies above the target rectangle, which begins at row 2, so it is still transparent.
  EXPECT_EQ(s.buffer()[(1 * 4 + 0) * 4 + 3], 0);
}

TEST(BitmapSurface, ScrollMovesPixelsInsideTheClip) {
  BitmapSurface s(4, 3);
  auto px = Pattern(4, 3);
  s.Paint(px.data(), 16, {0, 0, 4, 3}, {0, 0, 4, 3});
  // Pixels move one to the right and one down within x 0..2 and y 0..2, so source and target
  // overlap.
  s.Scroll(1, 1, {0, 0, 3, 3});
  auto at = [&](int x, int y) { return s.buffer() + (static_cast<size_t>(y) * 4 + x) * 4; };
  EXPECT_EQ(at(1, 1)[0], 0);
  EXPECT_EQ(at(1, 1)[1], 0);
  // This pixel must be the old (1, 1), which the same scroll replaces with (0, 0). Copying from
  // the top down in place would overwrite it before it is read and give 0 here.
  EXPECT_EQ(at(2, 2)[0], 1);
  EXPECT_EQ(at(2, 2)[1], 1);
  EXPECT_EQ(at(3, 2)[0], 3);  // outside the clip: unchanged
  EXPECT_EQ(at(0, 0)[0], 0);  // nothing scrolled in: unchanged
}

TEST(PicturePath, UnpremultiplyRestoresStraightColour) {
  struct Case {
    // `in` has its colours multiplied by alpha and `out` is the straight form, colour * 255 /
    // alpha rounded to nearest. For example 64 * 255 / 128 = 127.5 becomes 128, and 5 * 255 / 100
    // = 12.75 becomes 13. With alpha 0 there is nothing to divide by, and the whole pixel becomes
    // zero.
    unsigned char in[4], out[4];
  } cases[] = {
      {{128, 0, 0, 128}, {255, 0, 0, 128}},  {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}}, {{64, 32, 0, 128}, {128, 64, 0, 128}},
      {{200, 5, 5, 100}, {255, 13, 13, 100}},  // brighter than alpha: clamped
      {{9, 9, 9, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    unsigned char px[4];
    // The conversion works in place, so it gets a copy and the table stays intact for the
    // comparison.
    std::memcpy(px, c.in, 4);
    detail::Unpremultiply(px, 1);
    // Wrapping the bytes in vectors compares their contents; comparing the plain arrays would
    // compare addresses.
    EXPECT_EQ(std::vector<unsigned char>(px, px + 4), std::vector<unsigned char>(c.out, c.out + 4));
  }
}

TEST(PicturePath, Base64DecodesAndRejectsGarbage) {
  struct Case {
    const char* in;
    // The rejected inputs are a character outside the alphabet and data that continues after the
    // padding. What `out` holds after a rejection is left open.
    bool ok;
    const char* out;
  } cases[] = {{"", true, ""},          {"TWFu", true, "Man"}, {"TWE=", true, "Ma"},
               {"TQ==", true, "M"},     {"TW*u", false, ""},   {"TQ==TQ==", false, ""}};
  for (const auto& c : cases) {
    std::vector<unsigned char> out;
    EXPECT_EQ(detail::Base64Decode(c.in, out), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << c.in;
    }
  }
}

TEST(PicturePath, DecodePngRejectsNonPictures) {
  std::vector<unsigned char> rgba;
  int w = 0, h = 0;
  EXPECT_FALSE(detail::DecodePng({}, rgba, w, h));
  EXPECT_FALSE(detail::DecodePng({'n', 'o', 't', 'p', 'n', 'g'}, rgba, w, h));
  // A 1x1 PNG, one red pixel with alpha 0x80.
  std::vector<unsigned char> png;
  // A fatal check, because the decoding below would mean nothing without the bytes.
  ASSERT_TRUE(detail::Base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAFAQGAG0TTPQAAAABJRU5ErkJggg==",
      png));
  ASSERT_TRUE(detail::DecodePng(png, rgba, w, h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // One pixel of four channels, whatever channel layout the file itself uses.
  ASSERT_EQ(rgba.size(), 4u);
}

TEST(PicturePath, DecodePictureReadsPngAndJpegAndTellsOpaque) {
  struct Case {
    const char* what;
    const char* base64;
    bool ok;
    // Size, opacity and pixel are compared only for rows that decode; in the failing rows they are
    // fillers.
    int width, height;
    bool opaque;
    unsigned char first[4];  // the first pixel, within 2 of it for JPEG
  } cases[] = {
      {"PNG, half transparent red",
       "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAFAQGAG0TTPQAAAABJRU5ErkJggg==", true, 1,
       1, false, {0, 0, 0, 0}},
      {"JPEG, red", "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYFBgYGBwkIBgcJBwYGCAsICQoKCgoKBggLDAsKDAkKCgr/2wBDAQICAgICAgUDAwUKBwYHCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgr/wAARCAABAAIDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAICf/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/ABeKa/j/2Q==",
       true, 2, 1, true, {254, 0, 0, 255}},
      {"JPEG cut short", "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYFBgYGBwkI", false, 0, 0,
       false, {0, 0, 0, 0}},
      {"JPEG start, then nothing of one", "/9j/AAAA", false, 0, 0, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes, rgba;
    // Even the broken pictures are valid Base64, so a failure in those rows can only come from the
    // picture decoder.
    ASSERT_TRUE(detail::Base64Decode(c.base64, bytes));
    int w = 0, h = 0;
    // Starts as the opposite of the expected value, so a decoder that never sets the flag is
    // caught.
    bool opaque = !c.opaque;
    ASSERT_EQ(detail::DecodePicture(bytes, rgba, w, h, opaque), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(opaque, c.opaque);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
    // Colours are compared only for the opaque picture. The half-transparent row checks size and
    // flag alone, and its zero pixel is not an expected colour. JPEG is lossy, hence the tolerance
    // of 2.
    if (c.opaque) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgba[i], c.first[i], 2) << i;
    }
  }
}

TEST(PipeMessages, SplitAtNulAcrossPiecesWithinTheCap) {
  // Each case: the stream in pieces, the messages that must come out.
  struct Case {
    // Pieces that contain NUL are built with an explicit length, because the constructor from a
    // plain C string would stop at the first NUL.
    std::vector<std::string> pieces;
    std::vector<std::string> messages;
    // Counts messages dropped for being too long, once per message however many pieces it came in.
    // The last row shows that it is counted as soon as it passes the cap, without waiting for its
    // NUL.
    size_t skipped;
  } cases[] = {
      {{std::string("a\0b\0", 4)}, {"a", "b"}, 0},
      {{"ab", std::string("c\0d", 3), std::string("e\0", 2)}, {"abc", "de"}, 0},
      {{std::string("\0\0", 2)}, {"", ""}, 0},
      {{"12345678", std::string("\0", 1)}, {"12345678"}, 0},               // exactly the cap
      {{"123456789", std::string("\0ok\0", 4)}, {"ok"}, 1},               // one byte over
      {{"1234", "5678", "9", "more", std::string("\0ok\0", 4)}, {"ok"}, 1},  // over across pieces
      {{std::string("123456789\0", 10), std::string("x\0", 2)}, {"x"}, 1},   // over in one piece
      {{"unfinished"}, {}, 1},
  };
  for (const auto& c : cases) {
    // The cap of 8 does not include the terminator: eight characters plus NUL pass, nine do not.
    // After an overrun the bytes up to the next NUL are thrown away, and splitting then resumes
    // with the following message.
    detail::MessageSplitter splitter(8);
    std::vector<std::string> got;
    for (const auto& piece : c.pieces)
      splitter.Feed(piece.data(), piece.size(),
                    [&](const char* text, size_t size) { got.emplace_back(text, size); });
    SCOPED_TRACE(testing::Message() << c.pieces.size() << " pieces, first " << c.pieces[0]);
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(splitter.skipped(), c.skipped);
  }
}

TEST(PipeMessages, A256MegabyteMessageNeverGrowsTheBufferPastItsCap) {
  detail::MessageSplitter splitter(detail::kMaxBrowserMessage);
  // Pieces of 65536 bytes, so the 256 MiB below arrive in 4096 calls without a single NUL.
  const std::string piece(1 << 16, 'x');
  std::vector<std::string> got;
  auto handler = [&](const char* text, size_t size) { got.emplace_back(text, size); };
  size_t mostHeld = 0;
  for (size_t fed = 0; fed < (size_t{256} << 20); fed += piece.size()) {
    splitter.Feed(piece.data(), piece.size(), handler);
    // Measured after each piece, since the final value alone would not show a buffer that grew and
    // was then released.
    mostHeld = std::max(mostHeld, splitter.held());
  }
  // The first NUL ends the oversized message and the rest is a complete short one, which proves
  // that the splitter recovers. The length of 10 is 8 characters of text and two NULs.
  const std::string end("\0{\"id\":1}\0", 10);
  splitter.Feed(end.data(), end.size(), handler);
  EXPECT_LE(mostHeld, detail::kMaxBrowserMessage);
  EXPECT_EQ(splitter.skipped(), 1u);
  EXPECT_EQ(got, std::vector<std::string>{"{\"id\":1}"});
  // Once the long message has ended, the splitter must give its memory back rather than hold it
  // for the rest of its life.
  EXPECT_LT(splitter.held(), size_t{8} << 20) << "the room of the long message is kept";
}

TEST(PipeMessages, LoneSurrogateEscapesBecomeReplacementCharacters) {
  struct Case {
    // An escape counts only if its backslash is not itself escaped, and a high half counts as
    // paired only if a low half follows directly. In the row with three halves the first is
    // therefore replaced, while the second and third form a pair and stay.
    const char* in;
    const char* out;
  } cases[] = {
      {R"(["a\ud800b"])", R"(["a\ufffdb"])"},                    // high half alone
      {R"(["c\uDC00d"])", R"(["c\ufffdd"])"},                    // low half alone
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},          // a whole pair stays
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},          // halves the wrong way round
      {R"(["x\ud800"])", R"(["x\ufffd"])"},                       // at the end of the text
      {R"(["\\ud800"])", R"(["\\ud800"])"},                     // an escaped backslash, no escape
      {R"(["\"\ud800"])", R"(["\"\ufffd"])"},                   // after an escaped quote
      {R"({"k":"\u0041","v":"\udbff"})", R"({"k":"\u0041","v":"\ufffd"})"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // The text is rewritten in place. An escape and its replacement are both six characters long,
    // so the length does not change.
    const bool changed = detail::ReplaceLoneSurrogateEscapes(text);
    EXPECT_EQ(text, c.out) << c.in;
    // The result has to report a change exactly when there was one. Building a std::string makes
    // this compare characters, not pointers.
    EXPECT_EQ(changed, std::string(c.in) != c.out) << c.in;
    // With exceptions turned off, the parser reports bad input as a discarded value, which is what
    // is tested here.
    EXPECT_FALSE(detail::Json::parse(text, nullptr, false).is_discarded()) << text;
  }
}

TEST(WebString, TwoCallUtf8Protocol) {
  // The literal is split before the last letter because "e" is a hex digit and would otherwise be
  // read as part of the \x9F escape.
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e";
  WebString s = WebString::CreateFromUTF8(text.data(), static_cast<unsigned>(text.size()));
  // The first call passes no buffer and only asks for the size in bytes, not counting a
  // terminator: 7 here, for 5 characters.
  unsigned int n = s.ToUTF8(nullptr, 0);
  ASSERT_EQ(n, text.size());
  std::string out(n, '\0');
  EXPECT_EQ(s.ToUTF8(&out[0], n), n);
  EXPECT_EQ(out, text);
  char small[3] = {'x', 'x', 'x'};
  // A short buffer receives what fits and the call returns the bytes written. The third byte must
  // survive, so no terminator is added behind them.
  EXPECT_EQ(s.ToUTF8(small, 2), 2u);
  EXPECT_EQ(small[2], 'x');
  EXPECT_TRUE(WebString().IsEmpty());
  EXPECT_EQ(WebString().ToUTF8(nullptr, 0), 0u);
}

TEST(JSValue, KindsAndTextConversions) {
  auto text = [](const JSValue& v) { return v.ToString().utf8(); };
  EXPECT_EQ(text(JSValue(80)), "80");
  EXPECT_EQ(text(JSValue(-3)), "-3");
  // Numbers turn into text as in JavaScript: the shortest form that reads back the same, and no
  // fraction for whole values, so 3.0 gives "3".
  EXPECT_EQ(text(JSValue(2.5)), "2.5");
  EXPECT_EQ(text(JSValue(0.1)), "0.1");
  EXPECT_EQ(text(JSValue(3.0)), "3");
  EXPECT_EQ(text(JSValue(true)), "true");
  EXPECT_EQ(text(JSValue::Undefined()), "undefined");
  EXPECT_EQ(text(JSValue::Null()), "null");
  EXPECT_EQ(text(JSValue(WebString::CreateFromUTF8("1", 1))), "1");
  EXPECT_EQ(text(JSValue(JSObject())), "[object Object]");
  EXPECT_TRUE(JSValue(JSObject()).IsObject());
  EXPECT_FALSE(JSValue::Undefined().IsObject());
  EXPECT_TRUE(JSValue().IsUndefined());
  EXPECT_EQ(JSValue(WebString::CreateFromUTF8("42", 2)).ToInteger(), 42);

  JSArray args;
  args.Push(JSValue(1));
  args.Push(JSValue(WebString::CreateFromUTF8("a", 1)));
  EXPECT_EQ(args.size(), 2u);
  EXPECT_TRUE(args[1].IsString());
  args.Clear();
  EXPECT_EQ(args.size(), 0u);
}

TEST(WebKeyboardEvent, BuiltFromWindowsKeyMessages) {
  struct Case {
    unsigned msg;
    uintptr_t wparam;
    // The first two rows differ only in bit 30 (0x40000000), and that bit alone turns the key
    // press into an auto-repeat.
    intptr_t lparam;
    bool valid;
    WebKeyboardEvent::Type type;
    int vk;
    // One UTF-16 unit, taken from wparam for character messages, which in turn carry no key code.
    // A character outside the basic plane arrives as two such events, so half a pair has to pass
    // through unchanged.
    char16_t text;
    bool repeat;
  } cases[] = {
      {256, 0x57, 0x00110001, true, WebKeyboardEvent::kTypeKeyDown, 0x57, 0, false},
      {256, 0x57, 0x40110001, true, WebKeyboardEvent::kTypeKeyDown, 0x57, 0, true},
      {257, 0x26, 0, true, WebKeyboardEvent::kTypeKeyUp, 0x26, 0, false},
      {258, 'w', 0, true, WebKeyboardEvent::kTypeChar, 0, u'w', false},
      {258, 0xD83D, 0, true, WebKeyboardEvent::kTypeChar, 0, 0xD83D, false},
      {512, 0x57, 0, false, WebKeyboardEvent::kTypeKeyDown, 0, 0, false},
  };
  for (const auto& c : cases) {
    WebKeyboardEvent e(c.msg, c.wparam, c.lparam);
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(e.is_valid, c.valid);
    // Nothing else is promised about an event built from a message that is not a key message.
    if (!c.valid) continue;
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.virtual_key_code, c.vk);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.is_auto_repeat, c.repeat);
    EXPECT_EQ(e.modifiers, 0);  // no keys held
  }
}

TEST(WebKeyboardEvent, KeyNamesForThePage) {
  struct Case {
    int vk;
    bool shift;
    // `key` is what the press produces and follows Shift, while `code` names the physical key and
    // does not: 0x57 gives "w" or "W" but stays "KeyW".
    const char* key;
    const char* code;
  } cases[] = {{0x57, false, "w", "KeyW"},    {0x57, true, "W", "KeyW"},
               {0x31, false, "1", "Digit1"},  {0x26, false, "ArrowUp", "ArrowUp"},
               {0x0D, false, "Enter", "Enter"}, {0x20, false, " ", "Space"},
               {0x1B, false, "Escape", "Escape"}, {0x70, false, "F1", "F1"},
               {0xBA, true, ":", "Semicolon"}, {0xBA, false, ";", "Semicolon"},
               {0x07, false, "", ""}};
  for (const auto& c : cases) {
    std::string key, code;
    detail::KeyNames(c.vk, c.shift, key, code);
    EXPECT_EQ(key, c.key) << c.vk;
    EXPECT_EQ(code, c.code) << c.vk;
  }
  EXPECT_EQ(detail::Utf8FromCodePoint(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(detail::Utf8FromCodePoint(0xE9), "\xC3\xA9");
  // A surrogate is not a character and has no UTF-8 form, so U+FFFD is written in its place.
  EXPECT_EQ(detail::Utf8FromCodePoint(0xD800), "\xEF\xBF\xBD");
}

}  // namespace
