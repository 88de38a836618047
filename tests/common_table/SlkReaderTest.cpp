#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "Common/NewFileReadSLK.h"
#include "Common/TableFileRead.h"
#include "tests/common_table/MemoryFiles.h"
#include "tests/common_table/SameTables.h"
#include "tests/common_table/SylkText.h"

// The reader zeroes the cells a file leaves out itself; with every heap block filled with garbage
// when it is made (the sanitizer fills only its first 4 KB unless told otherwise), a cell left
// unset shows in these tests.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=1073741824"; }
#endif

namespace {

// Parses text the way LoadFromFile hands it over: the bytes and a zero byte after them.
bool parse(NewFileReadSLK& r, const std::string& text, const char* key = nullptr, bool convert = true) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    r.setCharsetConvert(convert);
    r.setKeyColumnName(key);
    return r.GetInfoFromMemory(bytes.data(), unsigned(bytes.size()));
}

std::string textAt(NewFileReadSLK& r, unsigned row, unsigned col) {
    TSLKValue* v = r.GetValue(row, col);
    return v ? v->ToString() : "<none>";
}

// Two tables hold the same cells: readings, tags and texts.
void expectSameCells(NewFileReadSLK& a, NewFileReadSLK& b, const std::string& what) {
    ASSERT_EQ(same_tables::difference(a, b), "") << what;
}

struct MemoryFiles : memory_files::Scope {
    ~MemoryFiles() { NewFileReadSLK::OptimizeReleaseAll(); }
};
std::map<std::string, std::string>& g_files = memory_files::files();
int& g_reads = memory_files::reads();

}  // namespace

// One cell of the data row that follows a name row and a lead row, written as a raw record.
TEST(SlkReader, CellValues) {
    struct Case {
        const char* record;  // the record of the cell at file row 3, column 1
        int asInt;
        float asFloat;
        const char* text;
    };
    const Case cases[] = {
        {"C;Y3;X1;K\"plain\"", 0, 0.0f, "plain"},
        {"C;Y3;X1;K\"a;;b\"", 0, 0.0f, "a;b"},                  // two semicolons read as one
        {"C;Y3;X1;K\";;;;;\"", 0, 0.0f, ";;;"},                 // 1st, 3rd, 5th kept
        {"C;Y3;X1;K\"say \"hi\"\"", 0, 0.0f, "say \"hi\""},     // inner quotes stay
        {"C;Y3;X1;K\"line\\nbreak\"", 0, 0.0f, "line\nbreak"},  // backslash-n is a newline
        {"C;Y3;X1;K\"crlf\"\r", 0, 0.0f, "crlf"},               // a CR before the LF
        {"C;Y3;X1;K12abc", 12, 12.0f, "12"},                    // a number field ends at the 'a'
        {"C;Y3;X1;K\"12abc\"", 12, 12.0f, "12abc"},
        {"C;Y3;X1;K1.5", 1, 1.5f, "1.5"},
        {"C;Y3;X1;K1e3", 1, 1000.0f, "1e3"},
        {"C;Y3;X1;K-7", -7, -7.0f, "-7"},
        {"C;Y3;X1;K\"  -8\"", -8, -8.0f, "  -8"},
        {"C;Y3;X1;K\"inf\"", 0, HUGE_VALF, "inf"},
        {"C;Y3;X1;K123456789012345678901234567890123456789012345678901234567890", INT_MAX, HUGE_VALF,
         "123456789012345678901234567890123456789012345678901234567890"},
        {"C;Y3;X1;K-99999999999", INT_MIN, -99999999999.0f, "-99999999999"},
        {"C;Y3;X1;K\"\"", 0, 0.0f, ""},
        {"C;Y3;X1;K\"", 0, 0.0f, ""},
        {"C;Y3;X1;K\"unclosed", 0, 0.0f, "unclosed"},
        {"C;Y3;X1;K7;ER", 7, 7.0f, "7"},  // fields go on after a number
        {"C;Y3;X1;N;K5", 5, 5.0f, "5"},   // unknown fields are passed over
    };
    for (const Case& c : cases) {
        NewFileReadSLK r;
        std::string file = std::string("ID;PWXL\nC;Y1;X1;K\"Name\"\nC;Y2;X1;K0\n") + c.record + "\nE\n";
        ASSERT_TRUE(parse(r, file)) << c.record;
        ASSERT_EQ(r.RowCount(), 2u) << c.record;
        ASSERT_EQ(r.GetSecondRow(), 1);
        TSLKValue* v = r.GetData("Name");
        ASSERT_NE(v, nullptr) << c.record;
        EXPECT_EQ(v->ToInt32(), c.asInt) << c.record;
        EXPECT_EQ(v->ToFlt64(), c.asFloat) << c.record;
        EXPECT_STREQ(v->ToString(), c.text) << c.record;
    }
}

// The integer and float readings agree with the C library's atoi (saturated) and atof
// (narrowed) over many generated numbers and texts.
TEST(SlkReader, ReadingsMatchTheCLibrary) {
    unsigned seed = 7;
    auto next = [&seed](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
    const char* pieces[] = {"0",   "1",   "7", "9",    "12", "00",   "123456789",   "16777217", "3.",
                            ".5",  "-",   "+", ".",    "e",  "E",    "e-",          "e+3",      "x",
                            "inf", "nan", " ", "0x1f", "a",  "\xb5", "999999999999"};
    for (int i = 0; i < 20000; ++i) {
        std::string v;
        for (unsigned k = 0, parts = 1 + next(4); k < parts; ++k) v += pieces[next(sizeof pieces / sizeof *pieces)];
        NewFileReadSLK r;
        ASSERT_TRUE(parse(r, "C;Y1;X1;K\"n\"\nC;Y2;X1;K\"" + v + "\"\n"));
        ASSERT_EQ(r.GetFirstRow(), 0);
        const TSLKValue* cell = r.GetData("n");
        long l = std::strtol(v.c_str(), nullptr, 10);
        int expectInt = l > INT_MAX ? INT_MAX : l < INT_MIN ? INT_MIN : int(l);
        double d = std::strtod(v.c_str(), nullptr);
        float expectFloat = std::isnan(d) ? NAN : d > FLT_MAX ? HUGE_VALF : d < -FLT_MAX ? -HUGE_VALF : float(d);
        EXPECT_EQ(cell->ToInt32(), expectInt) << v;
        if (std::isnan(expectFloat)) EXPECT_TRUE(std::isnan(cell->ToFlt64())) << v;
        else EXPECT_EQ(std::memcmp(&expectFloat, &cell->cellFloat, sizeof(float)), 0) << v;  // -0 included
    }
}

// Unquoted numbers: the reader takes the common shapes (digits, digits.digits) a quicker way than
// the rest; both ways give the characters of the run and atoi's and atof's readings of them,
// whether the run is long, short, followed by more fields or the last thing in the data.
TEST(SlkReader, UnquotedNumbersReadAsTheCLibraryReadsThem) {
    unsigned seed = 11;
    auto next = [&seed](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
    const char* pieces[] = {
        "0",    "7",   "12", "00", "99999", "12345678", "123456789", "16777217",          "3.", ".5", ".",
        "1.25", "0.1", "-",  "+",  "e",     "E3",       "e-",        "99999999999999999", "5"};
    const char* after[] = {"\n", ";X2;K\"tail\"\n", "a\n", "\"\n", ";;\n", "\r\n"};
    struct Cell {
        std::string run;
        int row;
    };
    std::vector<Cell> cells;
    std::string file = "C;Y1;X1;K\"n\"\nC;Y1;X2;K\"t\"\n";
    for (int row = 2; row < 4000; ++row) {
        std::string run;
        for (unsigned k = 0, parts = 1 + next(3); k < parts; ++k) run += pieces[next(sizeof pieces / sizeof *pieces)];
        if (run[0] == '.' || run[0] == '-' || run[0] == '+' || run[0] == 'e' || run[0] == 'E') run = "4" + run;
        file += "C;Y" + std::to_string(row) + ";X1;K" + run;
        file += row == 3999 ? std::string() : std::string(after[next(sizeof after / sizeof *after)]);
        cells.push_back({run.substr(0, NewFileReadSLK::kMaxNumber), row - 2});
    }
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, file));
    ASSERT_EQ(r.RowCount(), cells.size());
    for (const Cell& c : cells) {
        TSLKValue* cell = r.GetValue(unsigned(c.row), 0);
        ASSERT_NE(cell, nullptr) << c.run;
        long l = std::strtol(c.run.c_str(), nullptr, 10);
        int expectInt = l > INT_MAX ? INT_MAX : l < INT_MIN ? INT_MIN : int(l);
        double d = std::strtod(c.run.c_str(), nullptr);
        float expectFloat = d > FLT_MAX ? HUGE_VALF : d < -FLT_MAX ? -HUGE_VALF : float(d);
        EXPECT_EQ(cell->ToInt32(), expectInt) << c.run;
        EXPECT_EQ(std::memcmp(&expectFloat, &cell->cellFloat, sizeof(float)), 0) << c.run << " " << cell->cellFloat;
        EXPECT_EQ(cell->ToString(), c.run);
    }
}

// Texts of up to 70 characters with one byte that needs a look at every place: the reader scans
// texts many bytes at a time, so each place lies differently against its blocks. The text may also
// run to the very end of the data, end a little before it or well before it (where the most bytes
// are looked at in one step), with either line end.
TEST(SlkReader, TextsWithAStopAtEveryPlace) {
    struct Special {
        const char* inFile;
        const char* read;  // with conversion: the GBK pair becomes its UTF-8 form
    };
    const Special specials[] = {{";;", ";"},
                                {";b;", ";b;"},
                                {";;;", ";;"},
                                {"\r", ""},
                                {"\\n", "\n"},
                                {"\\", "\\"},
                                {"\t", "\t"},
                                {"\x01\x0c", "\x01\x0c"},
                                {"\xc4\xe3", "\xe4\xbd\xa0"}};
    for (const Special& sp : specials) {
        for (size_t length = 0; length <= 70; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                const std::string before(at, 'a'), after(length - at, 'b');
                const std::string more = "C;Y3;X1;K1\nC;X2;K\"" + std::string(120, 'z') + "\"\n";
                for (const std::string& tail :
                     {std::string(), std::string("\nC;Y3;X1;K1\n"), "\n" + more, "\r\n" + more}) {
                    NewFileReadSLK r;
                    std::string file = "C;Y1;X1;K\"n\"\nC;Y2;X1;K\"" + before + sp.inFile + after + "\"" + tail;
                    ASSERT_TRUE(parse(r, file));
                    ASSERT_EQ(r.RowCount(), tail.empty() ? 1u : 2u);
                    const std::string want = before + sp.read + after;
                    ASSERT_EQ(textAt(r, 0, 0), want)
                        << sp.inFile << " at " << at << " of " << length << " then " << tail.size();
                }
            }
        }
    }
}

// A table cut at any byte reads as if its last line had ended there: the readings that take
// several bytes at once near the end of the data give what the line end gives. The cut data is
// exactly its bytes, so a look past it is caught by the sanitizers.
TEST(SlkReader, ACutTableReadsAsIfTheLineEnded) {
    const std::string file =
        "C;Y1;X1;K\"a\"\nC;X2;K\"b\"\nC;X3;K\"c\"\nC;Y2;X1;K1234567\nC;X2;K12.5\nC;X3;K\"ab;;c\xc4\xe3;d\"\n"
        "C;Y3;X1;K98765.4321\nC;X2;K12345678901234567\nC;X3;K-7;E\nC;Y12;X2;K1.25e3\nC;X3;K42";
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        std::vector<char> exact(file.begin(), file.begin() + std::ptrdiff_t(cut));
        const std::string ended = file.substr(0, cut) + "\nE\n" + std::string(64, 'z');
        NewFileReadSLK a, b;
        ASSERT_TRUE(a.GetInfoFromMemory(cut ? exact.data() : reinterpret_cast<void*>(&a), unsigned(cut)));
        ASSERT_TRUE(parse(b, ended));
        expectSameCells(a, b, "cut at " + std::to_string(cut));
    }
    NewFileReadSLK whole;
    ASSERT_TRUE(parse(whole, file));
    ASSERT_EQ(whole.RowCount(), 3u);
    EXPECT_EQ(whole.GetValue(0, 0)->ToInt32(), 1234567);
    EXPECT_EQ(textAt(whole, 0, 2), "ab;c\xe4\xbd\xa0;d");
    EXPECT_EQ(whole.GetValue(1, 2)->ToInt32(), -7);
    EXPECT_EQ(whole.GetValue(2, 2)->ToInt32(), 42);
}

// Random tables read the same whether a record's fields are read straight (the usual "C;Y..;X..;K.."
// record) or by the field loop (the same record written "C;;...", with an empty field first, which
// only the loop reads), with either line end; in the tidy rounds every cell also reads as written:
// ";;" is one ';', a '\r' goes, "\n" (backslash, n) becomes a newline, at most 2047 characters are
// kept, and the GBK pair converts.
TEST(SlkReader, RandomTablesReadTheSameEitherWay) {
    std::mt19937 rng(20261228);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    // The tidy rounds' numbers are the usual ones (the first two, of at most seven digits before a
    // point), read straight in every place.
    const char* const numbers[] = {"%u", "%u.%u", "-%u", "+%u", ".%u", "%u.", "%ue3", "00%u", "%u%u%u", "%u.%u%u"};
    const char* const junk[] = {"F;P0;FG0G", "P;PGeneral", "", "C;K7", "C;X2", "ID;PWXL", "C;Y;X1;K1", "C;Y0;X1;K2"};
    for (int round = 0; round < 80; ++round) {
        const bool tidy = round % 2 == 0;
        const std::string eol = round % 3 == 0 ? "\r\n" : "\n";
        std::string file, looped;
        auto record = [&](const std::string& fields) {
            file += "C;" + fields + eol;
            looped += "C;;" + fields + eol;
        };
        std::vector<std::tuple<unsigned, unsigned, std::string>> texts;  // table row, column, text read
        const unsigned rows = 2 + pick(40), cols = 2 + pick(14);
        // Names for the first columns only, so the later ones widen the table from its data rows;
        // the untidy rounds' rows and columns from far on (numbers of several digits).
        const unsigned nameCols = 1 + pick(cols), yBase = tidy ? 0 : pick(3) * 990, xBase = tidy ? 0 : pick(2) * 120;
        for (unsigned y = 1; y <= rows; ++y) {
            bool rowGiven = false;
            for (unsigned x = 1; x <= (y == 1 ? nameCols : cols); ++x) {
                if (!tidy && pick(6) == 0) {
                    const char* line = junk[pick(sizeof junk / sizeof *junk)];
                    file += line + eol;
                    looped += line + eol;
                }
                if (!tidy && pick(5) == 0) continue;
                std::string fields;
                if (!rowGiven || (!tidy && pick(9) == 0))
                    fields += "Y" + std::string(!tidy && pick(4) == 0 ? "0" : "") + std::to_string(yBase + y) + ";";
                rowGiven = true;
                fields += "X" + std::to_string(xBase + (!tidy && pick(7) == 0 ? 1 + pick(cols + 2) : x)) + ";K";
                if (y == 1 || pick(2) == 0) {
                    // A text, and what it reads as.
                    std::string inFile = "\"", kept;
                    const size_t length = pick(8) == 0 ? 1900 + pick(200) : pick(70);
                    while (kept.size() < length) {
                        switch (pick(14)) {
                            case 0: inFile += ";;", kept += ';'; break;
                            case 1: inFile += '\r'; break;
                            case 2: inFile += "\\n", kept += "\\n"; break;
                            case 3: inFile += "\xc4\xe3", kept += "\xc4\xe3"; break;
                            case 4: inFile += '\t', kept += '\t'; break;
                            case 5: inFile += '\\', kept += '\\'; break;
                            default: {
                                const char c = char('a' + pick(26));
                                inFile += c, kept += c;
                            }
                        }
                    }
                    fields += inFile + '"';
                    if (kept.size() >= NewFileReadSLK::kMaxText) kept.resize(NewFileReadSLK::kMaxText);
                    std::string want;
                    for (size_t i = 0; i < kept.size(); ++i) {
                        if (y > 1 && kept[i] == '\\' && i + 1 < kept.size() && kept[i + 1] == 'n') {
                            want += '\n';
                            ++i;
                        } else if (kept[i] == '\xc4') {
                            if (i + 1 == kept.size()) break;  // a lead byte cut off from its trail
                            want += "\xe4\xbd\xa0";
                            ++i;
                        } else {
                            want += kept[i];
                        }
                    }
                    if (tidy && y > 1) texts.emplace_back(y - 2, x - 1, want);
                } else {
                    char number[64];
                    std::snprintf(number, sizeof number, numbers[pick(tidy ? 2 : sizeof numbers / sizeof *numbers)],
                                  pick(2) ? pick(100)
                                  : tidy  ? pick(10000000)
                                          : unsigned(rng()),
                                  pick(1000), pick(10));
                    fields += number;
                    if (tidy && y > 1) texts.emplace_back(y - 2, x - 1, number);
                }
                if (!tidy && pick(10) == 0) fields += ";X" + std::to_string(1 + pick(cols));
                record(fields);
            }
        }
        NewFileReadSLK straight, loop;
        ASSERT_TRUE(parse(straight, file));
        ASSERT_TRUE(parse(loop, looped));
        expectSameCells(straight, loop, "round " + std::to_string(round));
        if (!tidy) continue;
        ASSERT_EQ(straight.RowCount(), rows - 1) << round;
        ASSERT_EQ(straight.ColumnCount(), cols) << round;
        for (auto& [row, column, want] : texts) ASSERT_EQ(textAt(straight, row, column), want) << round;
        // Keyed on the second column (when it has a name): each key finds its first row.
        if (nameCols < 2) continue;
        const std::string key = straight.ColumnName(1);
        NewFileReadSLK keyed;
        ASSERT_TRUE(parse(keyed, file, key.c_str()));
        for (unsigned row = 0; row < keyed.RowCount(); ++row) {
            const int value = keyed.GetValue(row, 1)->ToInt32();
            unsigned first = 0;
            while (keyed.GetValue(first, 1)->ToInt32() != value) ++first;
            EXPECT_EQ(keyed.GetIndexRow(value), int(first)) << round << " " << row;
        }
    }
}

// GBK texts convert on first read into their table's own room: many texts, each read once in any
// order, beside cells written through SetValue, and the table reloaded.
TEST(SlkReader, GbkTextsConvertIntoTheirTable) {
    const std::string ni = "\xc4\xe3", niUtf8 = "\xe4\xbd\xa0";
    auto gbkOf = [&](int i, int pairs) {
        std::string s;
        for (int k = 0; k < pairs; ++k) s += ni;
        return s + std::to_string(i);
    };
    auto utf8Of = [&](int i, int pairs) {
        std::string s;
        for (int k = 0; k < pairs; ++k) s += niUtf8;
        return s + std::to_string(i);
    };
    constexpr int kRows = 3000;  // about 600 KB converted: several of the table's chunks
    std::string file = "C;Y1;X1;K\"a\"\nC;X2;K\"b\"\nC;X3;K\"c\"\n";
    for (int i = 0; i < kRows; ++i) {
        const int pairs = i == 7 ? 1023 : 1 + i % 60;  // row 7: 2047 bytes, the longest text kept
        file += "C;Y" + std::to_string(i + 2) + ";X1;K\"" + gbkOf(i, pairs) + "\"\nC;X2;K\"" + ni + "\"\nC;X3;K\"" +
                gbkOf(-i, 2) + "\"\n";
    }
    NewFileReadSLK r;
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(parse(r, file));
        ASSERT_EQ(r.RowCount(), unsigned(kRows));
        // Before any read: the neighbours of some cells are written over, one with a copy of a
        // GBK cell of the table (a heap text, converted apart from the table's room).
        TSLKValue own{};
        char text[] = "Uown";
        own.cellText = text;
        TSLKRow view;
        view.cells = r.GetValue(5, 0);
        ASSERT_TRUE(view.SetValue(1, &own));
        view.cells = r.GetValue(6, 0);
        ASSERT_TRUE(view.SetValue(1, r.GetValue(6, 2)));
        EXPECT_EQ(r.GetValue(6, 1)->cellText[0], 'G');
        for (int pass = 0; pass < 2; ++pass)
            for (int i = pass; i < kRows; i += 2) {
                const unsigned row = unsigned(i);
                ASSERT_EQ(r.GetValue(row, 0)->cellText[0], 'G') << i;
                const char* first = r.GetValue(row, 0)->ToString();
                ASSERT_EQ(first, utf8Of(i, i == 7 ? 1023 : 1 + i % 60)) << i;
                EXPECT_EQ(r.GetValue(row, 0)->cellText[0], 'U') << i;
                EXPECT_EQ(r.GetValue(row, 0)->ToString(), first) << i;  // kept converted
                const std::string neighbour = i == 5 ? "own" : i == 6 ? utf8Of(-6, 2) : niUtf8;
                ASSERT_EQ(textAt(r, row, 1), neighbour) << i;
                ASSERT_EQ(textAt(r, row, 2), utf8Of(-i, 2)) << i;
            }
        EXPECT_EQ(std::string(r.GetValue(7, 0)->ToString()).size(), 1023u * 3 + 1);
        for (int i = 0; i < kRows; ++i)  // none was written over by a later one
            ASSERT_EQ(textAt(r, unsigned(i), 0), utf8Of(i, i == 7 ? 1023 : 1 + i % 60)) << i;
    }
}

TEST(SlkReader, ValuesThatMakeNoCell) {
    // A 'K' with neither a text nor a number (a logical or error value) is no cell.
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, "C;Y1;X1;K\"Name\"\nC;Y2;X1;K0\nC;Y3;X1;KTRUE\nC;Y3;X2;K#N/A\n"));
    EXPECT_EQ(r.RowCount(), 1u);  // the lead row only: file row 3 carries no cell
    EXPECT_EQ(r.ColumnCount(), 1u);
}

TEST(SlkReader, RowsColumnsAndLimits) {
    struct Case {
        const char* name;
        std::string file;
        unsigned rows, cols;
        unsigned row, col;  // a cell to look at
        const char* text;
    };
    const std::string widening =
        "C;Y1;X1;K\"n\"\nC;Y2;X1;K1\nC;X2;K2\nC;Y3;X1;K1\nC;X2;K2\nC;X3;K3\nC;Y4;X1;K1\nC;X2;K2\nC;X3;K3\nC;X4;"
        "K\"wide\"\n";
    const Case cases[] = {
        // Y and X carry over from record to record; an F record sets them too.
        {"carried", "C;Y1;X1;K\"a\"\nC;X2;K\"b\"\nC;Y2;K\"lead\"\nC;Y3;X1;K\"r1\"\nF;X2\nC;K\"r1b\"\n", 2, 2, 1, 1,
         "r1b"},
        // Empty file rows 2 and 3 are squeezed out: file row 4 is the lead row.
        {"squeezed", "C;Y1;X1;K\"n\"\nC;Y4;X1;K\"lead\"\nC;Y5;X1;K\"first\"\n", 2, 1, 1, 0, "first"},
        // File row 5001 and column 201 are the last ones read.
        {"limits", "C;Y1;X1;K\"n\"\nC;Y5001;X201;K\"far\"\nC;Y5002;X1;K\"no\"\nC;Y5001;X202;K\"no\"\n", 1, 201, 0, 200,
         "far"},
        // Row or column 0, negative or beyond 32 bits: ignored.
        {"zero",
         "C;Y1;X1;K\"n\"\nC;Y0;X1;K\"no\"\nC;Y2;X0;K\"no\"\nC;Y-3;X1;K\"no\"\nC;Y99999999999;X1;K\"no\"\n"
         "C;Y2;X99999999999999999999999999999;K\"no\"\nC;Y2;X1;K\"yes\"\n",
         1, 1, 0, 0, "yes"},
        // A cell that goes back to an earlier row is dropped.
        {"backwards", "C;Y1;X1;K\"n\"\nC;Y3;X1;K\"lead\"\nC;Y2;X1;K\"back\"\nC;Y3;X2;K\"same row\"\n", 1, 2, 0, 1,
         "same row"},
        // Rows that widen one column at a time, the last of them the widest (and read in the room
        // the rows before made for it), with and without room for the quicker reads after them,
        // and with a narrower row after them.
        {"widest last", widening, 3, 4, 2, 3, "wide"},
        {"widest last, more after", widening + "E\n" + std::string(100, 'z'), 3, 4, 2, 3, "wide"},
        {"widest before the last", widening + "C;Y5;X1;K\"narrow\"\n", 4, 4, 2, 3, "wide"},
        // A later cell at the same place replaces the earlier one.
        {"replaced", "C;Y1;X1;K\"n\"\nC;Y2;X1;K\"old\"\nC;Y2;X1;K\"new\"\n", 1, 1, 0, 0, "new"},
        // 'E' ends the table, and so does a zero byte.
        {"end", "C;Y1;X1;K\"n\"\nC;Y2;X1;K\"a\"\nE\nC;Y3;X1;K\"after\"\n", 1, 1, 0, 0, "a"},
        {"zero byte", std::string("C;Y1;X1;K\"n\"\nC;Y2;X1;K\"a\"\n\0C;Y3;X1;K\"after\"\n", 40), 1, 1, 0, 0, "a"},
        {"zero in a text", std::string("C;Y1;X1;K\"n\"\nC;Y2;X1;K\"abcdefghijk\0lmn\"\nC;Y3;X1;K1\n", 48), 1, 1, 0, 0,
         "abcdefghijk"},
        {"zero in a field", std::string("C;Y1;X1;K\"n\"\nC;Y2;X1;K12\0;X2;K\"no\"\nC;Y3;K1\n", 40), 1, 1, 0, 0, "12"},
        // Lines that are not C or F records are passed over whole, even when they hold fields.
        {"other records", "ID;PWXL;N;E\nP;PGeneral\nB;Y9;X9\nO;L;D\nCX;Y3;K\"no\"\nC;Y1;X1;K\"n\"\nC;Y2;K1\n", 1, 1, 0,
         0, "1"},
        // CRLF throughout reads like LF.
        {"crlf", sylk_text::fromGrid({{"id", "txt"}, {"=0", ""}, {"=1", "x;y"}}, "\r\n"), 2, 2, 1, 1, "x;y"},
        // A text keeps 2047 characters.
        {"long text", "C;Y1;X1;K\"n\"\nC;Y2;X1;K\"" + std::string(3000, 'w') + "\"\n", 1, 1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        NewFileReadSLK r;
        ASSERT_TRUE(parse(r, c.file)) << c.name;
        EXPECT_EQ(r.RowCount(), c.rows) << c.name;
        EXPECT_EQ(r.ColumnCount(), c.cols) << c.name;
        if (c.text) EXPECT_EQ(textAt(r, c.row, c.col), c.text) << c.name;
        else EXPECT_EQ(textAt(r, c.row, c.col), std::string(2047, 'w')) << c.name;
    }
}

TEST(SlkReader, ColumnNames) {
    NewFileReadSLK r;
    std::string longName(200, 'n');
    ASSERT_TRUE(parse(r, "C;Y1;X1;K\"id\"\nC;X2;K\"" + longName + "\"\nC;X4;K\"\xb5\xc8\"\nC;Y2;X5;K1\n"));
    EXPECT_STREQ(r.ColumnName(0), "id");
    EXPECT_EQ(std::string(r.ColumnName(1)), longName.substr(0, 127));
    EXPECT_STREQ(r.ColumnName(2), "Column002");  // no name in file column 3
    EXPECT_STREQ(r.ColumnName(3), "\xb5\xc8");   // names are used as they stand, untagged
    EXPECT_STREQ(r.ColumnName(4), "Column004");
    EXPECT_EQ(r.GetColByName("id"), 0);
    EXPECT_EQ(r.GetColByName("ID"), -1);  // exact, case-sensitive
    EXPECT_EQ(r.ColumnName(5), nullptr);
}

TEST(SlkReader, CursorAndLeadRow) {
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({{"id", "v"}, {"=0", "lead"}, {"=1", "a"}, {"=2", "b"}})));
    EXPECT_EQ(r.RowCount(), 3u);
    std::vector<int> seen;
    for (int row = r.GetSecondRow(); row != -1; row = r.GetNextRow()) seen.push_back(r.GetData("id")->ToInt32());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.GetFirstRow(), 0);
    EXPECT_STREQ(r.GetData("v")->ToString(), "lead");
    EXPECT_EQ(r.GetLastRow(), 2);
    EXPECT_EQ(r.GetNextRow(), -1);
    EXPECT_EQ(r.GetData("missing"), nullptr);
    EXPECT_EQ(r.GetInt("missing"), 0);
    EXPECT_STREQ(r.GetString("missing"), "");
    EXPECT_EQ(r.GetData(7u), nullptr);

    // Only the name row and the lead row: no data rows.
    NewFileReadSLK lead;
    ASSERT_TRUE(parse(lead, sylk_text::fromGrid({{"id"}, {"=0"}})));
    EXPECT_EQ(lead.GetSecondRow(), -1);
    EXPECT_EQ(lead.GetFirstRow(), 0);
    EXPECT_EQ(lead.GetNextRow(), -1);

    // An empty table: every cursor operation says -1 and there are no cells.
    NewFileReadSLK empty;
    for (const char* file : {"", "ID;PWXL\nE\n", "C;Y1;X1;K\"only names\"\n"}) {
        ASSERT_TRUE(parse(empty, file));
        EXPECT_EQ(empty.GetFirstRow(), -1) << file;
        EXPECT_EQ(empty.GetSecondRow(), -1) << file;
        EXPECT_EQ(empty.GetLastRow(), -1) << file;
        EXPECT_EQ(empty.GetNextRow(), -1) << file;
        EXPECT_EQ(empty.GetIndexRow(0), -1) << file;
        EXPECT_EQ(empty.GetData("only names"), nullptr) << file;
    }
    EXPECT_FALSE(empty.GetInfoFromMemory(nullptr, 10));
}

TEST(SlkReader, KeyGroups) {
    NewFileReadSLK r;
    ASSERT_TRUE(parse(
        r,
        sylk_text::fromGrid(
            {{"stageID", "obj"}, {"=0", "lead"}, {"=3", "a"}, {"=3", "b"}, {"=5", "c"}, {"=3", "d"}, {"=7", "e"}}),
        "stageID"));
    // The first row of key 3 remembers the last row that carried 3, even past another key.
    EXPECT_EQ(r.GetIndexRow(5), 3);
    EXPECT_EQ(r.GetNextRow(), -1);
    EXPECT_EQ(r.GetIndexRow(3), 1);
    std::string objs = r.GetData("obj")->ToString();
    while (r.GetNextRow() != -1) objs += r.GetData("obj")->ToString();
    EXPECT_EQ(objs, "abcd");
    EXPECT_EQ(r.GetIndexRow(4), -1);
    EXPECT_EQ(r.CursorRow(), 4u);    // an absent key leaves the cursor
    EXPECT_EQ(r.GetIndexRow(0), 0);  // the lead row's key counts too

    NewFileReadSLK noKey;
    ASSERT_TRUE(parse(noKey, sylk_text::fromGrid({{"stageID"}, {"=0"}, {"=3"}})));
    EXPECT_EQ(noKey.GetIndexRow(3), -1);
}

TEST(SlkReader, Lists) {
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({{"a", "b", "c", "d"},
                                              {"=0"},
                                              {"[1,2]", "3,4,5", "[1,2],[3,4]", ""},
                                              {"[1.5,2]", std::string(60, '9') + ",7", "x", "y"}})));
    ASSERT_EQ(r.GetSecondRow(), 1);
    struct Case {
        const char* column;
        std::vector<std::string> items;
    };
    for (const Case& c : {Case{"a", {"1", "2"}}, Case{"b", {"3", "4", "5"}}, Case{"c", {"1", "2", "", "3", "4"}},
                          Case{"d", {}}, Case{"none", {}}}) {
        r.SetArrayData(c.column);
        std::vector<std::string> got;
        std::string item;
        while (r.GetNextArrayItem(item)) got.push_back(item);
        EXPECT_EQ(got, c.items) << c.column;
    }
    r.SetArrayData("c");
    int v[5] = {9, 9, 9, 9, 9};
    for (int& x : v) ASSERT_TRUE(r.GetNextArrayItem(&x));
    EXPECT_EQ(v[2], 0);  // an empty item reads as 0
    EXPECT_EQ(v[4], 4);
    EXPECT_FALSE(r.GetNextArrayItem(&v[0]));

    // Joined from named cells, and from a column range; the first missing name stops the join.
    r.SetArrayData(3, "a", "d", "b");
    std::string joined;
    std::string item;
    while (r.GetNextArrayItem(item)) joined += item + "|";
    EXPECT_EQ(joined, "1|2||3|4|5|");
    r.SetArrayData(2, "b", "nope");
    joined.clear();
    while (r.GetNextArrayItem(item)) joined += item + "|";
    EXPECT_EQ(joined, "3|4|5|");
    r.SetArrayData(1u, 2u);
    joined.clear();
    while (r.GetNextArrayItem(item)) joined += item + "|";
    EXPECT_EQ(joined, "3|4|5|1|2||3|4|");
    r.SetArrayData(2u, 1u);
    EXPECT_FALSE(r.GetNextArrayItem(item));

    ASSERT_EQ(r.GetNextRow(), 2);
    r.SetArrayData(0u);
    float f = 0;
    ASSERT_TRUE(r.GetNextArrayItem(&f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    // A 60-digit item is cut at 49 characters and reads without overflow.
    r.SetArrayData("b");
    int big = 0;
    ASSERT_TRUE(r.GetNextArrayItem(&big));
    EXPECT_EQ(big, INT_MAX);
    ASSERT_TRUE(r.GetNextArrayItem(&big));
    EXPECT_EQ(big, 7);
}

TEST(SlkReader, LongJoinsAreCut) {
    std::vector<std::string> names, values;
    for (int i = 0; i < 10; ++i) {
        names.push_back("c" + std::to_string(i));
        values.push_back(std::string(40, char('a' + i)));
    }
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({names, {"=0"}, values})));
    ASSERT_EQ(r.GetSecondRow(), 1);
    r.SetArrayData(0u, 9u);
    std::string item, all;
    int items = 0;
    while (r.GetNextArrayItem(item)) {
        all += item;
        ++items;
    }
    EXPECT_EQ(items, 7);  // 255 characters hold six whole items and part of the seventh
    EXPECT_EQ(all.size(), 255u - 6u);
}

TEST(SlkReader, GbkAgainstUtf8Marker) {
    MemoryFiles files;
    const std::string body = "ID;PWXL\nC;Y1;X1;K\"t\"\nC;Y2;X1;K\"lead\"\nC;Y3;X1;K\"\xc4\xe3\xba\xc3\"\n";
    g_files["gbk.slk"] = body;
    g_files["utf.slk"] = "UTF8" + body;
    NewFileReadSLK gbk;
    ASSERT_TRUE(gbk.LoadFromFile("gbk.slk"));
    EXPECT_TRUE(gbk.CharsetConvert());
    ASSERT_EQ(gbk.GetSecondRow(), 1);
    TSLKValue* cell = gbk.GetData("t");
    EXPECT_EQ(cell->cellText[0], 'G');
    char* first = cell->ToString();
    EXPECT_STREQ(first, "\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(cell->cellText[0], 'U');  // converted once, kept converted
    EXPECT_EQ(cell->ToString(), first);

    NewFileReadSLK utf;
    ASSERT_TRUE(utf.LoadFromFile("utf.slk"));
    EXPECT_FALSE(utf.CharsetConvert());
    ASSERT_EQ(utf.GetSecondRow(), 1);
    EXPECT_STREQ(utf.GetData("t")->ToString(), "\xc4\xe3\xba\xc3");  // used as it stands

    // The same reader switches back when the next file has no marker.
    ASSERT_TRUE(utf.LoadFromFile("gbk.slk"));
    EXPECT_TRUE(utf.CharsetConvert());
    EXPECT_FALSE(utf.LoadFromFile("missing.slk"));
    EXPECT_EQ(utf.RowCount(), 0u);
}

TEST(SlkReader, SetValueCopiesAndUnescapes) {
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({{"a", "b"}, {"=0", "x"}})));
    TSLKValue src{};
    char text[] = "Ua\\nb";
    src.cellInt = 4;
    src.cellFloat = 4.5f;
    src.cellText = text;
    ASSERT_EQ(r.GetFirstRow(), 0);
    TSLKValue* dst = r.GetData("b");
    ASSERT_NE(dst, nullptr);
    // Rows are reached through the reader; write through a row made over the same cells.
    TSLKRow view;
    view.cells = r.GetValue(0, 0);
    EXPECT_TRUE(view.SetValue(1, &src));
    EXPECT_EQ(dst->ToInt32(), 4);
    EXPECT_STREQ(dst->ToString(), "a\nb");
    TSLKValue none{};
    EXPECT_TRUE(view.SetValue(1, &none));
    EXPECT_EQ(dst->cellText, nullptr);
    EXPECT_STREQ(dst->ToString(), "");
    src.cellText = nullptr;
}

TEST(SlkReader, ResidentTables) {
    MemoryFiles files;
    const std::string table = sylk_text::fromGrid({{"id"}, {"=0"}, {"=1"}});
    g_files["game_field/config/mutualObj_town.slk"] = table;
    g_files["game_field/config/objTypeData.slk"] = table;
    g_files["objTypeData.slk"] = table;
    g_files["game_field/config/other.slk"] = table;

    NewFileReadSLK* a = NewFileReadSLK::OptimizeRead("game_field/config/mutualObj_town.slk");
    ASSERT_NE(a, nullptr);
    NewFileReadSLK* b = NewFileReadSLK::OptimizeRead("game_field/config/mutualObj_town.slk", "id");
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_reads, 1);             // parsed once
    NewFileReadSLK::OptimizeClose(a);  // resident: not deleted
    EXPECT_EQ(NewFileReadSLK::OptimizeRead("game_field/config/mutualObj_town.slk"), a);

    NewFileReadSLK* types = NewFileReadSLK::OptimizeRead("game_field/config/objTypeData.slk");
    EXPECT_EQ(NewFileReadSLK::OptimizeRead("game_field/config/objTypeData.slk"), types);
    EXPECT_EQ(g_reads, 2);
    EXPECT_EQ(NewFileReadSLK::ResidentCount(), 2u);

    // Without a '/' a table is never resident, not even the object types.
    NewFileReadSLK* plain = NewFileReadSLK::OptimizeRead("objTypeData.slk");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->ResidentIndex(), -1);
    NewFileReadSLK::OptimizeClose(plain);
    NewFileReadSLK* other = NewFileReadSLK::OptimizeRead("game_field/config/other.slk");
    EXPECT_EQ(other->ResidentIndex(), -1);
    NewFileReadSLK::OptimizeClose(other);
    EXPECT_EQ(NewFileReadSLK::OptimizeRead("game_field/config/mutualObj_missing.slk"), nullptr);

    NewFileReadSLK::OptimizeReleaseAll();
    EXPECT_EQ(NewFileReadSLK::ResidentCount(), 0u);
    g_reads = 0;
    NewFileReadSLK* again = NewFileReadSLK::OptimizeRead("game_field/config/mutualObj_town.slk");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g_reads, 1);  // parsed again after the release
    EXPECT_GE(again->ResidentIndex(), 1);
    NewFileReadSLK::OptimizeClose(nullptr);
}

TEST(SlkReader, AHundredResidentNamesAtMost) {
    MemoryFiles files;
    const std::string table = sylk_text::fromGrid({{"id"}, {"=0"}});
    for (int i = 0; i < 120; ++i) g_files["cfg/mutualObj_" + std::to_string(i) + ".slk"] = table;
    std::vector<NewFileReadSLK*> readers;
    for (int i = 0; i < 120; ++i) {
        NewFileReadSLK* r = NewFileReadSLK::OptimizeRead(("cfg/mutualObj_" + std::to_string(i) + ".slk").c_str());
        ASSERT_NE(r, nullptr);
        readers.push_back(r);
    }
    EXPECT_EQ(NewFileReadSLK::ResidentNames().size(), 100u);
    // Names beyond the list are plain readers that their user deletes.
    int notResident = 0;
    for (NewFileReadSLK* r : readers)
        if (r->ResidentIndex() < 0) {
            ++notResident;
            NewFileReadSLK::OptimizeClose(r);
        }
    EXPECT_GE(notResident, 20);
}

TEST(SlkReader, ReloadReplacesTheTable) {
    NewFileReadSLK r;
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({{"a"}, {"=0"}, {"\xc4\xe3"}})));
    ASSERT_EQ(r.GetSecondRow(), 1);
    r.GetData("a")->ToString();  // a converted text of its own, freed with the table
    ASSERT_TRUE(parse(r, sylk_text::fromGrid({{"b"}, {"=0"}})));
    EXPECT_EQ(r.GetColByName("a"), -1);
    EXPECT_EQ(r.RowCount(), 1u);
    r.ReleaseMemory();
    EXPECT_EQ(r.ColumnCount(), 0u);
    EXPECT_EQ(r.GetFirstRow(), -1);
}

TEST(SlkReader, HostileInputs) {
    // None of these may read or write out of place (run under the sanitizers).
    std::vector<std::string> inputs = {
        "C;",
        "C;Y",
        "C;K",
        "C;K\"",
        "C;Y1;X1;K",
        ";;;;",
        "F;",
        "C;X201;Y5001;K\"x\"",
        std::string("C;Y1;X1;K\"a\0b\"", 14),
        std::string(5000, ';'),
        "C;Y1;X1;K" + std::string(5000, '9'),
        "C;Y1;X1;K\"" + std::string(10000, ';') + "\"",
        "C;Y1;X1;K-\nC;Y2;X1;K+.eE\n",
        "E",
        "\n\n\r\r",
        "C;Y2;X1;K1\nC;Y1;X1;K2\nC;Y3;X1;K\"a\\\"\n",
        "C;Y1;X1;K\"[\"\nC;Y3;X1;K\"[,]]\"\n",
    };
    for (const std::string& in : inputs) {
        NewFileReadSLK r;
        // Exactly the bytes, without a zero byte after them.
        std::vector<char> exact(in.begin(), in.end());
        ASSERT_TRUE(
            r.GetInfoFromMemory(exact.empty() ? reinterpret_cast<void*>(&r) : exact.data(), unsigned(exact.size())));
        for (int row = r.GetFirstRow(); row != -1; row = r.GetNextRow())
            for (unsigned c = 0; c < r.ColumnCount(); ++c) {
                r.GetData(c)->ToString();
                r.SetArrayData(c);
                std::string item;
                while (r.GetNextArrayItem(item)) {
                }
            }
    }
}
