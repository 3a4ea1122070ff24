/*
 * Writes registered objects as text blocks and reads them back, checking the exact text, the
 * tolerance towards odd input and the reports on stderr. Data goes from an object through the
 * Serializer into a file and back, mostly by way of TextIo; a few tests drive the File or the
 * token reader directly. The Serializer is one shared instance whose m_depth outlives a read that
 * stops early, so several tests check that it is back at 0. Reading updates an object in place:
 * what the text does not name, or names with a value that cannot be used, keeps what it had. That
 * is why the tests fill their objects with recognisable values first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "Base/math/Math.h"
#include "Base/reflection/Enum.h"
#include "Base/serialization/Serializer.h"
#include "TextIo.h"

namespace {

using TestSupport::CaptureFd;

// A record with one member of every primitive form.
struct Record {
  std::string name;
  std::string archetype;
  bool m_isLoop = false;
  int m_count = 0;
  unsigned int m_mask = 0;
  float m_fRadius = 0.0f;
  std::vector<int> m_list;
  float4 m_color;
  EComponent m_kind = EComponent::RigidBody;
};

// The order of these lines is the order in which the members are written, so it has to agree with
// kRecordText.
void RegisterRecord() {
  REGISTER_TYPE(Record);
  ADD_MEMBER(Record, name);
  ADD_MEMBER(Record, archetype);
  ADD_MEMBER(Record, m_isLoop);
  ADD_MEMBER(Record, m_count);
  ADD_MEMBER(Record, m_mask);
  ADD_MEMBER(Record, m_fRadius);
  ADD_MEMBER(Record, m_list);
  ADD_MEMBER(Record, m_color);
  ADD_MEMBER(Record, m_kind);
}
VT_TYPE_MODULE(SerializerTestTypes, 40, &RegisterRecord);

// Each member line holds name, type and value. Types use their blank-free names, floats have six
// decimals, a vector gives its count before its block, and each nested block is indented by two
// more spaces.
const char* const kRecordText =
    "Record\n"
    "{\n"
    "  name std::string \"Level1\"\n"
    "  archetype std::string \"\"\n"
    "  m_isLoop bool true\n"
    "  m_count int -3\n"
    "  m_mask unsignedint 4000000000\n"
    "  m_fRadius float 0.500000\n"
    "  m_list std::vector<int> count = 2\n"
    "  {\n"
    "    int 1\n"
    "    int -2\n"
    "  }\n"
    "  m_color float4\n"
    "  {\n"
    "    x float 1.000000\n"
    "    y float 0.250000\n"
    "    z float -0.125000\n"
    "    w float 0.000000\n"
    "  }\n"
    "  m_kind EComponent \"Transform\"\n"
    "}\n";

// The values suit an exact comparison: 4000000000 does not fit an int, and the floats are binary
// fractions that six decimals hold without loss. The archetype stays empty to cover an empty
// string.
Record SampleRecord() {
  Record r;
  r.name = "Level1";
  r.m_isLoop = true;
  r.m_count = -3;
  r.m_mask = 4000000000u;
  r.m_fRadius = 0.5f;
  r.m_list = {1, -2};
  r.m_color = float4(1, 0.25f, -0.125f, 0);
  r.m_kind = EComponent::Transform;
  return r;
}

std::string Golden(const char* name) {
  // The contents are compared as a whole, so a change to the written format needs the golden files
  // changed with it.
  return TestSupport::ReadFile(TestSupport::SourceDir() / "tests/base/golden" / name);
}

class Serialization : public ::testing::Test {
 protected:
  TextIo io;
  // The same instance in all tests, so a depth left behind by one test is still there when the
  // next begins.
  Serializer& serializer = Serializer::Instance();
};

TEST_F(Serialization, WritesTheGoldenBlocks) {
  Position p;
  EXPECT_EQ(Golden("Position.txt"), io.Write(&p));
  float4 v;
  EXPECT_EQ(Golden("float4.txt"), io.Write(&v));
  Record r = SampleRecord();
  EXPECT_EQ(kRecordText, io.Write(&r));
  EXPECT_EQ(0, serializer.m_depth);
}

TEST_F(Serialization, ReadsBackWhatItWrote) {
  Record r;
  r.m_list = {9, 9, 9, 9};  // elements beyond the count are kept
  io.Read(kRecordText, &r);
  EXPECT_EQ("Level1", r.name);
  EXPECT_EQ("", r.archetype);
  EXPECT_TRUE(r.m_isLoop);
  EXPECT_EQ(-3, r.m_count);
  EXPECT_EQ(4000000000u, r.m_mask);
  EXPECT_EQ(0.5f, r.m_fRadius);
  // Count 2 overwrites the first two of the four nines and does not shorten the vector.
  EXPECT_EQ((std::vector<int>{1, -2, 9, 9}), r.m_list);
  EXPECT_EQ(-0.125f, r.m_color.z);
  EXPECT_EQ(EComponent::Transform, r.m_kind);
  EXPECT_EQ(0, serializer.m_depth);

  Position p;
  p.translation = float4(1.5f, -2, 3, 0);
  p.rotation = quaternion(0.6f, 0, 0.8f, 0);
  Position back;
  // Comparing the two written texts covers all written members at once. Since back starts from the
  // defaults, a value that was not read would show.
  io.Read(io.Write(&p), &back);
  EXPECT_EQ(io.Write(&p), io.Write(&back));
}

TEST_F(Serialization, FloatsKeepSixDecimals) {
  // 0.0000001 is less than half of the last decimal and becomes zero, and -0.0000004 does too but
  // keeps its sign. 1234.5678 prints as its nearest float, 1234.567749. 1e10 is written out in
  // full and is exact as a float.
  float4 v(0.0000001f, 1234.5678f, -0.0000004f, 1e10f);
  const std::string text = io.Write(&v);
  EXPECT_NE(std::string::npos, text.find("  x float 0.000000\n"));
  EXPECT_NE(std::string::npos, text.find("  y float 1234.567749\n"));
  EXPECT_NE(std::string::npos, text.find("  z float -0.000000\n"));
  // Starting from fives shows that the zero in x was read and not just left there.
  float4 back(5, 5, 5, 5);
  io.Read(text, &back);
  EXPECT_EQ(0.0f, back.x);
  EXPECT_EQ(1e10f, back.w);
}

// Reading is tolerant of what hand-edited or older files hold.
TEST_F(Serialization, TolerantReading) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const Record&)> check;
  };
  const std::vector<Case> cases = {
      {"unknown members, one with a nested block",
       "Record\n{\n  m_unknown float4\n  {\n    x float 3.0\n    m_noise int 1\n  }\n"
       "  m_gone bool true\n  m_count int 5\n}\n",
       [](const Record& r) {
         // The members inside the unknown block must not leak out: its x is 3.0, yet m_color.x
         // keeps its 2.
         EXPECT_EQ(5, r.m_count);
         EXPECT_EQ(2.0f, r.m_color.x);
         EXPECT_EQ("keep", r.name);
       }},
      {"members in another order",
       "Record\n{\n  m_kind EComponent \"Fade\"\n  m_color float4\n  {\n    w float 4.0\n"
       "    x float 1.0\n  }\n  m_count int 8\n  name std::string \"n\"\n}\n",
       [](const Record& r) {
         // Members are found by name, not by position, inside the nested block as well.
         EXPECT_EQ(EComponent::Fade, r.m_kind);
         EXPECT_EQ(4.0f, r.m_color.w);
         EXPECT_EQ(1.0f, r.m_color.x);
         EXPECT_EQ(8, r.m_count);
         EXPECT_EQ("n", r.name);
       }},
      {"missing members keep their values",
       "Record\n{\n  m_count int 6\n}\n",
       [](const Record& r) {
         EXPECT_EQ(6, r.m_count);
         EXPECT_EQ("keep", r.name);
         EXPECT_EQ(2.0f, r.m_color.x);
         EXPECT_EQ((std::vector<int>{7}), r.m_list);
       }},
      {"a member named twice: the last wins",
       "Record\n{\n  m_count int 1\n  m_count int 2\n}\n",
       [](const Record& r) { EXPECT_EQ(2, r.m_count); }},
      {"an empty string, then the next member",
       "Record\n{\n  name std::string \"\"\n  archetype std::string \"Player\"\n}\n",
       [](const Record& r) {
         // The two quotes are a complete value; a reader that went on looking for text would
         // swallow the archetype line.
         EXPECT_EQ("", r.name);
         EXPECT_EQ("Player", r.archetype);
       }},
      {"strings holding blanks, braces and line feeds",
       "Record\n{\n  name std::string \"a { b } c\n  d\"\n  archetype std::string \"}\"\n"
       "  m_count int 3\n}\n",
       [](const Record& r) {
         // A string runs to its closing quote, across the line feed, and the braces in it neither
         // open nor close a block.
         EXPECT_EQ("a { b } c\n  d", r.name);
         EXPECT_EQ("}", r.archetype);
         EXPECT_EQ(3, r.m_count);
       }},
      {"bool text other than true",
       "Record\n{\n  m_isLoop bool True\n}\n",
       [](const Record& r) { EXPECT_FALSE(r.m_isLoop); }},
      {"a number that does not parse keeps the value",
       "Record\n{\n  m_count int many\n  m_fRadius float 2.5\n}\n",
       [](const Record& r) {
         // The bad value costs only its own member: the line after it is read as usual.
         EXPECT_EQ(11, r.m_count);
         EXPECT_EQ(2.5f, r.m_fRadius);
       }},
      {"a block without its opening brace yields its first member",
       "Record\n  m_count int 4\n  m_fRadius float 2.5\n}\n",
       [](const Record& r) {
         // Without the brace, reading stops after the first member, so the radius keeps its
         // default of 0.
         EXPECT_EQ(4, r.m_count);
         EXPECT_EQ(0.0f, r.m_fRadius);
       }},
      {"an unknown type name reads nothing",
       "Recrod\n{\n  m_count int 4\n}\n",
       [](const Record& r) { EXPECT_EQ(11, r.m_count); }},
      {"a vector count of 3 into a shorter vector",
       "Record\n{\n  m_list std::vector<int> count = 3\n  {\n    int 4\n    int 5\n    int 6\n"
       "  }\n  m_count int 1\n}\n",
       [](const Record& r) {
         // The vector starts with one element and grows to three; the 7 is overwritten.
         EXPECT_EQ((std::vector<int>{4, 5, 6}), r.m_list);
         EXPECT_EQ(1, r.m_count);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These values differ from the defaults of Record, so a member that was kept can be told from
    // one that was reset.
    Record r;
    r.name = "keep";
    r.m_count = 11;
    r.m_color.x = 2.0f;
    r.m_list = {7};
    io.Read(c.text, &r);
    c.check(r);
  }
}

// A value that does not fit its member (not a finite number, out of the
// member's range) is a failed read of that member: one report naming the
// file and the member, the member keeps the value it had, and writing the
// value back writes that. The members after it read as usual.
TEST_F(Serialization, ValuesThatDoNotFitTheirMemberAreRefusedAndSaid) {
  struct Row {
    const char* member;  // the member's line(s) in the block
    const char* report;  // follows "read.txt: "; empty: none
    std::function<void(const Record&)> check;
  };
  // The kept values have to match those set in the loop below: 0.25, 11 and 5.
  const auto radiusKept = [](const Record& r) { EXPECT_EQ(0.25f, r.m_fRadius); };
  const auto countKept = [](const Record& r) { EXPECT_EQ(11, r.m_count); };
  const auto maskKept = [](const Record& r) { EXPECT_EQ(5u, r.m_mask); };
  // The integer rows sit one step outside the limits: 2147483647 and -2147483648 still fit an int,
  // 4294967295 an unsigned int. 1e39 is beyond the largest float, about 3.4e38, and is refused,
  // whereas 1e-50 is merely too small and reads as 0. In the vector row the refused element takes
  // no slot, so a count of 2 leaves just {4}.
  const Row rows[] = {
      {"m_fRadius float nan", "m_fRadius: \"nan\" is not a finite number; the member keeps its value.", radiusKept},
      {"m_fRadius float -nan", "m_fRadius: \"-nan\" is not a finite number", radiusKept},
      {"m_fRadius float inf", "m_fRadius: \"inf\" is not a finite number", radiusKept},
      {"m_fRadius float -infinity", "m_fRadius: \"-infinity\" is not a finite number", radiusKept},
      {"m_fRadius float 1e39", "m_fRadius: \"1e39\" is not a finite number", radiusKept},
      {"m_fRadius float many", "m_fRadius: \"many\" is not a number", radiusKept},
      {"m_count int 2147483648", "m_count: \"2147483648\" is out of the range of an int", countKept},
      {"m_count int -2147483649", "m_count: \"-2147483649\" is out of the range of an int", countKept},
      {"m_count int 99999999999999999999999", "m_count: \"99999999999999999999999\" is out of the range", countKept},
      {"m_mask unsignedint 4294967296", "m_mask: \"4294967296\" is out of the range of an unsigned int", maskKept},
      {"m_mask unsignedint -1", "m_mask: \"-1\" is out of the range of an unsigned int", maskKept},
      {"m_color float4\n  {\n    x float inf\n    y float 3.0\n  }",
       "m_color.x: \"inf\" is not a finite number",
       [](const Record& r) {
         // The report gives the path m_color.x, and the refusal stays with x: y in the same block
         // is read.
         EXPECT_EQ(2.0f, r.m_color.x);
         EXPECT_EQ(3.0f, r.m_color.y);
       }},
      {"m_list std::vector<int> count = 2\n  {\n    int 2147483648\n    int 4\n  }",
       "m_list: \"2147483648\" is out of the range of an int",
       [](const Record& r) { EXPECT_EQ((std::vector<int>{4}), r.m_list); }},
      {"m_count int\n  m_fRadius float 1.5", "m_count: its value is missing",
       [](const Record& r) {
         // The value is looked for on the member's own line; otherwise m_fRadius would be taken as
         // the count and its line lost.
         EXPECT_EQ(11, r.m_count);
         EXPECT_EQ(1.5f, r.m_fRadius);
       }},
      // Values that fit read without a word.
      {"m_fRadius float 1e-50", "", [](const Record& r) { EXPECT_EQ(0.0f, r.m_fRadius); }},
      {"m_count int -2147483648", "", [](const Record& r) { EXPECT_EQ(-2147483647 - 1, r.m_count); }},
      {"m_mask unsignedint 4294967295", "", [](const Record& r) { EXPECT_EQ(4294967295u, r.m_mask); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    Record r;
    r.m_fRadius = 0.25f;
    r.m_count = 11;
    r.m_mask = 5;
    r.m_color.x = 2.0f;
    // Reports go to stderr, descriptor 2. The capture begins right before the read and stops right
    // after it, so the text written later adds nothing to it.
    CaptureFd err(2);
    // The name member follows the entry under test, so finding "after" in it shows that reading
    // went on at the right place.
    io.Read(std::string("Record\n{\n  ") + row.member + "\n  name std::string \"after\"\n}\n", &r);
    const std::string reports = err.Stop();
    row.check(r);
    EXPECT_EQ("after", r.name);
    EXPECT_EQ(0, serializer.m_depth);
    if (*row.report) {
      EXPECT_NE(std::string::npos, reports.find(std::string("read.txt: ") + row.report)) << reports;
      // One line feed means one report, so a refused value must not set off further messages.
      EXPECT_EQ(1, std::count(reports.begin(), reports.end(), '\n')) << reports;
      const std::string written = io.Write(&r);
      // The search runs over the whole written text, so a new Record member or value whose text
      // contains one of these pieces, such as "inf", would fail it.
      for (const char* refused : {"nan", "inf", "2147483648", "4294967296", "many"})
        EXPECT_EQ(std::string::npos, written.find(refused)) << written;
    } else {
      EXPECT_EQ("", reports);
    }
  }
}

// Entries a block holds that its type cannot read are said, naming the file
// and where they stand, and passed over whole: a member the type lacks, and
// a member whose value is written as another type (which keeps its value).
TEST_F(Serialization, EntriesTheTypeCannotReadAreSaid) {
  struct Row {
    const char* entry;
    const char* report;  // follows "read.txt: "
  };
  // The report begins with the place: the type name for an entry of the outermost block, the
  // member path for a nested one. A wrong type leads to a refusal even where the text might
  // convert, as with float 3 for an int.
  const Row rows[] = {
      {"m_gone bool true", "Record: unknown member \"m_gone\" is not read (a save leaves it out)."},
      {"m_gone float4\n  {\n    m_count int 4\n  }", "Record: unknown member \"m_gone\" is not read"},
      {"m_color float4\n  {\n    q float 2.0\n  }", "m_color: unknown member \"q\" is not read"},
      {"m_count float 3", "m_count: the value is written as \"float\", not int; the member keeps its value."},
      {"m_color int 3", "m_color: the value is written as \"int\", not float4"},
      {"m_color float4\n  {\n    x std::string \"9\"\n  }", "m_color.x: the value is written as \"std::string\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    Record r;
    r.m_count = 11;
    r.m_color.x = 2.0f;
    CaptureFd err(2);
    io.Read(std::string("Record\n{\n  ") + row.entry + "\n  name std::string \"after\"\n}\n", &r);
    const std::string reports = err.Stop();
    EXPECT_NE(std::string::npos, reports.find(std::string("read.txt: ") + row.report)) << reports;
    EXPECT_EQ(1, std::count(reports.begin(), reports.end(), '\n')) << reports;
    // One row has an m_count of 4 inside an unknown block; it has to be passed over with that
    // block and not reach the outer member.
    EXPECT_EQ(11, r.m_count);
    EXPECT_EQ(2.0f, r.m_color.x);
    EXPECT_EQ("after", r.name);
    EXPECT_EQ(0, serializer.m_depth);
  }
}

TEST_F(Serialization, MissingScaleKeepsTheScale) {
  Position p;
  // Not the default of 1, so a reader that reset the object before filling it would be caught.
  p.scale = float4(2, 3, 4, 0);
  io.Read("Position\n{\n  translation float4\n  {\n    x float 1.0\n  }\n}\n", &p);
  EXPECT_EQ(1.0f, p.translation.x);
  EXPECT_EQ(3.0f, p.scale.y);
}

TEST_F(Serialization, ABlockOfAnotherTypeIsReportedSkippedAndLeavesTheValue) {
  const std::string path = io.Path("two.txt");
  TestSupport::WriteFile(path,
                         "float4\n{\n  x float 9.0\n  y float 9.0\n}\n"
                         "Position\n{\n  translation float4\n  {\n    x float 4.0\n  }\n}\n");
  // Opened directly because both reads have to continue on one stream, each taking the next block.
  File file;
  file.Open(path.c_str(), File::ReadMode);
  Position p;
  CaptureFd err(2);
  Variable(&p).Deserialize(&file);
  const std::string report = err.Stop();
  EXPECT_NE(std::string::npos, report.find(") : Invalid type found\n")) << report;
  // The skipped block has an x of 9, which must not end up in the position.
  EXPECT_EQ(0.0f, p.translation.x);
  EXPECT_EQ(1.0f, p.scale.x);

  // The mismatching block was consumed whole: the next one reads normally.
  Variable(&p).Deserialize(&file);
  EXPECT_EQ(4.0f, p.translation.x);
  EXPECT_EQ(1.0f, p.scale.x);
}

TEST_F(Serialization, ATruncatedFileDoesNotSpoilTheNextOne) {
  const std::string good = Golden("Position.txt");
  // Cuts the text at the first y line, so it ends within the translation block and both closing
  // braces are gone.
  const std::string truncated = good.substr(0, good.find("    y float"));

  Position p;
  p.translation.x = 5;
  // The added line makes x appear twice in the open block, and the later value, 7, wins.
  io.Read(truncated + "    x float 7.0\n", &p, "cut.txt");
  EXPECT_EQ(7.0f, p.translation.x);
  EXPECT_NE(0, serializer.m_depth);  // stopped inside two blocks

  // Writing starts again at depth 0.
  Position fresh;
  EXPECT_EQ(good, io.Write(&fresh));

  // Leaves the depth off once more, this time ahead of a read. The good text must still be read in
  // full, taking y from 8 to 0.
  io.Read(truncated, &p, "cut2.txt");
  Position q;
  q.translation.y = 8;
  io.Read(good, &q, "good.txt");
  EXPECT_EQ(0.0f, q.translation.y);
  EXPECT_EQ(0, serializer.m_depth);
  EXPECT_EQ(good, io.Write(&q));
}

TEST_F(Serialization, OverLongTokensAndStrings) {
  const std::string longName(300, 'm');
  Record r;
  // The 300-character member name matches nothing, and no remainder of it may be taken for the
  // type or the next member, or m_count would be missed.
  io.Read("Record\n{\n  " + longName + " int 5\n  m_count int 9\n}\n", &r);
  EXPECT_EQ(9, r.m_count);

  Record untouched;
  io.Read(longName + "\n{\n  m_count int 9\n}\n", &untouched);
  EXPECT_EQ(0, untouched.m_count);

  std::string text;
  // The literal has seven characters, so i % 7 repeats letters, a blank, both braces, a line feed
  // and a tab. The text therefore holds whatever might end a string too soon, except a quote.
  for (int i = 0; i < 10000; ++i) text.push_back("ab {}\n\t"[i % 7]);
  Record big;
  big.name = text;
  // As long as the name above that matched nothing: as a string value this length has to come back
  // whole.
  big.archetype = std::string(300, 'q');
  Record back;
  io.Read(io.Write(&big), &back);
  EXPECT_EQ(text, back.name);
  EXPECT_EQ(big.archetype, back.archetype);
}

TEST_F(Serialization, VectorCountsNeverOutrunTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> list;
    // The expected m_count; 0 where the text ends before that member.
    int count;
  };
  // The count in the text is a claim, not a size to allocate: two billion ints would take 8 GB.
  // The list gets as many elements as are really there, up to the closing brace or the end of the
  // file, and a negative or absent count gives none.
  const std::vector<Case> cases = {
      {"a huge count at the end of the file",
       "Record\n{\n  m_list std::vector<int> count = 2000000000\n  {\n    int 1\n", {1}, 0},
      {"a huge count with a closed block",
       "Record\n{\n  m_list std::vector<int> count = 2000000000\n  {\n    int 1\n    int 2\n  }\n"
       "  m_count int 4\n}\n",
       {1, 2}, 4},
      {"a negative count",
       "Record\n{\n  m_list std::vector<int> count = -5\n  {\n  }\n  m_count int 4\n}\n", {}, 4},
      {"no count", "Record\n{\n  m_list std::vector<int>\n", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    io.Read(c.text, &r);
    EXPECT_EQ(c.list, r.m_list);
    EXPECT_EQ(c.count, r.m_count);
  }
}

TEST_F(Serialization, TextsWithAQuoteAreReportedWhenWritten) {
  Record r;
  // The inner quotes are written as they stand, without any escape, and the write still goes
  // through; the report comes on top of that.
  r.name = "say \"hi\"";
  CaptureFd err(2);
  const std::string text = io.Write(&r);
  EXPECT_NE(std::string::npos, err.Stop().find("double quote"));
  EXPECT_NE(std::string::npos, text.find("name std::string \"say \"hi\"\"\n"));

  Record plain;
  CaptureFd quiet(2);
  // A record without quotes has to be written in silence, empty strings included.
  io.Write(&plain);
  EXPECT_EQ("", quiet.Stop());
}

TEST_F(Serialization, AStringWithoutItsClosingQuoteIsLeftAlone) {
  Record r;
  r.name = "before";
  // The file ends before a closing quote, so the text read up to there is dropped and not stored
  // in part.
  io.Read("Record\n{\n  name std::string \"never closed\n", &r);
  EXPECT_EQ("before", r.name);
}

TEST_F(Serialization, PrimitivesOnTheirOwn) {
  int n = 0;
  // On its own a value has no member name: the line is just type and value. The lambda sets n
  // before its address is handed over.
  EXPECT_EQ("int 42\n", [&] {
    n = 42;
    return io.Write(&n);
  }());
  unsigned int u = 7;
  EXPECT_EQ("unsignedint 7\n", io.Write(&u));
  bool b = true;
  EXPECT_EQ("bool true\n", io.Write(&b));
  std::string s = "Level1";
  EXPECT_EQ("std::string \"Level1\"\n", io.Write(&s));
  const char* c = "text";
  EXPECT_EQ("constchar* \"text\"\n", io.Write(&c));

  // The const char* reader consumes its text and leaves the pointer.
  const char* keep = "mine";
  io.Read("constchar* \"other\"\n", &keep);
  EXPECT_STREQ("mine", keep);

  std::vector<int> v = {3};
  EXPECT_EQ("std::vector<int> count = 1\n{\n  int 3\n}\n", io.Write(&v));
}

// The token reader the file hooks build on: what each call consumes, and
// where it leaves the stream (the token read next).
TEST_F(Serialization, TheTokenReaderPeeksAndSkipsWholeBlocks) {
  struct Case {
    const char* what;
    const char* text;
    std::function<long(File*)> read;  // what the call returns
    long result;
    const char* next;  // the token after the call; "" at the end
  };
  // Shared by the peek and next lambdas, which capture it by reference. Its contents are not
  // compared; the result and the token read afterwards are what counts.
  std::string token;
  const auto peek = [&token](File* f) { return Serializer::PeekToken(f, token) ? 1L : 0L; };
  const auto next = [&token](File* f) { return Serializer::NextToken(f, token) ? 1L : 0L; };
  const auto skipAny = [](File* f) {
    Serializer::SkipBlockIfAny(f);
    return 0L;
  };
  // SkipOpenBlock starts inside a block that is already open. In "a { b } c } next" the inner
  // brace raises the depth to 2, the two closing ones bring it to 0, and "next" remains. In "{ {
  // x" the one open block and two more make 3 left open. SkipBlanks returns how many characters it
  // passed: two spaces, a line feed and a tab make 4.
  const Case cases[] = {
      {"a peek leaves the token", "  word rest", peek, 1, "word"},
      {"a peek at the end", " \n\t", peek, 0, ""},
      {"a quoted text is one token", "\"a { b\" c", next, 1, "c"},
      {"an open quote ends at the end of its line", "\"a { b\n} c\"", next, 1, "}"},
      {"an open quote ends at the end of its line (CRLF)", "\"a { b\r\n} c\"", next, 1, "}"},
      {"an open block is passed over", "a { b } c } next", &Serializer::SkipOpenBlock, 0, "next"},
      {"quoted braces do not count", "n \"a } {\" } next", &Serializer::SkipOpenBlock, 0, "next"},
      {"blocks the end leaves open are counted", "{ { x", &Serializer::SkipOpenBlock, 3, ""},
      {"a block when one follows", " { a { } } b", skipAny, 0, "b"},
      {"nothing when none follows", "a { }", skipAny, 0, "a"},
      {"the blanks before a token", "  \n\tx", &Serializer::SkipBlanks, 4, "x"},
  };
  for (const Case& c : cases) {
    const std::string path = io.Path("tokens.txt");
    TestSupport::WriteFile(path, c.text);
    File file;
    file.Open(path.c_str(), File::ReadMode);
    EXPECT_EQ(c.result, c.read(&file)) << c.what;
    std::string after;
    // At the end of the file there is no token and the string is empty, which is what the rows
    // with "" expect.
    Serializer::ReadToken(&file, after);
    EXPECT_EQ(c.next, after) << c.what;
  }
}

}  // namespace
