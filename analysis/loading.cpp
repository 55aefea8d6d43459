// Loading stage of pelvaroProgram (inicialitzacions: initialisations): the
// constructor, the identifier lookups, the file-shape measure, the node and
// connection readers and the reservation of every array and landscape.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/memory_budget.h"
#include "analysis/pelvaroProgram.h"
#include "base/reports.h"
#include "base/revision.h"
#include "base/workers.h"

namespace {

// The ends of a value out of range: whether the run stops, and why.
const char* const kConStops =
    " The run stops without results: this value would make a direct probability outside the "
    "range from 0 to 1.";
const char* const kLinkStops =
    " The run stops without results: with -t adj each value is 1 for a link or 0 for none.";
const char* const kGoesOn = " The run goes on with the value as it stands.";

// White space of the "C" locale: it separates the columns of the shape check
// and the numbers of the readers alike, so both see the same columns.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int count_columns(std::string_view line) {
    int columns = 0;
    bool in_column = false;
    for (char c : line) {
        if (is_space(c)) {
            in_column = false;
        } else if (!in_column) {
            in_column = true;
            ++columns;
        }
    }
    return columns;
}

// Decimal exponent of the leading digit of a decimal literal, used only to
// tell an overflow from an underflow.
long decimal_magnitude(const char* first, const char* last) {
    long before_point = 0;
    long leading_zeros_after_point = 0;
    bool seen_point = false, seen_nonzero = false;
    const char* p = first;
    for (; p != last && ((*p >= '0' && *p <= '9') || *p == '.'); ++p) {
        if (*p == '.') {
            seen_point = true;
        } else if (!seen_point) {
            if (seen_nonzero || *p != '0') {
                seen_nonzero = true;
                ++before_point;
            }
        } else if (!seen_nonzero) {
            if (*p == '0') {
                ++leading_zeros_after_point;
            } else {
                seen_nonzero = true;
            }
        }
    }
    long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p != last && *p >= '0' && *p <= '9'; ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    long lead = before_point > 0 ? before_point - 1 : -(leading_zeros_after_point + 1);
    return lead + exponent;
}

// Reads numbers from a whole file the way formatted C input does: each read
// skips white space (line breaks included) and takes the longest numeric
// prefix, so records are not tied to lines. A number must fill its column:
// "12-3" or "0x" is not numeric, where formatted input would split it in two
// and shift every later value of the file into the wrong column. Independent
// of any locale. The text must outlive the scanner.
class numberScanner {
  public:
    enum status { ok, not_numeric, at_end };
    // What an identifier turned out to be; only `whole` is a usable int.
    enum shape { whole, fractional, out_of_range };

    explicit numberScanner(std::string_view text) : text_(text) {}

    status read_float(float& value) {
        const char* first = start();
        if (first == end()) return at_end;
        column_ = pos_;
        bool negative = false;
        const char* p = first;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (p == end() || *p == '+' || *p == '-') return not_numeric;
        float v = 0.0f;
        std::from_chars_result r{p, std::errc()};
        bool hex = false;
        // "0x1.8p3" is a number in C syntax; "0x" without hex digits is the 0 alone.
        if (end() - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            r = std::from_chars(p + 2, end(), v, std::chars_format::hex);
            hex = r.ptr != p + 2;
            if (!hex) r.ptr = p;
        }
        if (!hex) r = std::from_chars(p, end(), v, std::chars_format::general);
        auto [ptr, ec] = r;
        if (ptr == p || !column_ends(ptr)) return not_numeric;
        if (ec == std::errc::result_out_of_range) {
            const bool overflow = hex ? std::find(p, ptr, '-') == ptr  // "p-..." only underflows
                                      : decimal_magnitude(p, ptr) >= 0;
            v = overflow ? std::numeric_limits<float>::infinity() : 0.0f;
        }
        value = negative ? -v : v;
        pos_ = static_cast<std::size_t>(ptr - text_.data());
        return ok;
    }

    // An identifier: a decimal number that must be whole and fit an int.
    // 7.0 reads as 7. No exponent: "1e2" is not numeric.
    status read_identifier(int& value, shape& form) {
        const char* first = start();
        if (first == end()) return at_end;
        column_ = pos_;
        bool negative = false;
        const char* p = first;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        bool digit_follows =
            p != end() && ((*p >= '0' && *p <= '9') ||
                           (*p == '.' && p + 1 != end() && p[1] >= '0' && p[1] <= '9'));
        if (!digit_follows) return not_numeric;
        double d = 0.0;
        auto [ptr, ec] = std::from_chars(p, end(), d, std::chars_format::fixed);
        if (ptr == p || !column_ends(ptr)) return not_numeric;
        if (ec == std::errc::result_out_of_range) {
            d = decimal_magnitude(p, ptr) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
        if (negative) d = -d;
        // The earlier revision holds the identifier in a float first.
        if constexpr (revision::float_identifiers) d = static_cast<float>(d);
        pos_ = static_cast<std::size_t>(ptr - text_.data());
        value = 0;
        if (!(d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX))) {
            form = out_of_range;
        } else if (d != std::trunc(d)) {
            form = fractional;
        } else {
            form = whole;
            value = static_cast<int>(d);
        }
        return ok;
    }

    // The column the last read began at, whole, as the file holds it.
    std::string_view column() const {
        std::size_t stop = column_;
        while (stop < text_.size() && !is_space(text_[stop])) ++stop;
        return text_.substr(column_, stop - column_);
    }

  private:
    const char* start() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        return text_.data() + pos_;
    }
    const char* end() const { return text_.data() + text_.size(); }
    bool column_ends(const char* p) const { return p == end() || is_space(*p); }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t column_ = 0;
};

// The message opening for an identifier that is not a whole int.
const char* identifier_fault(numberScanner::status s, numberScanner::shape form) {
    if (s == numberScanner::not_numeric) return "A non-numerical node ID value";
    if (form == numberScanner::out_of_range)
        return "A node ID value out of the integer range (-2147483648 to 2147483647)";
    return "A non-integer node ID value";
}

// Why the last input file could not be opened (an errno value).
int& open_error() {
    static int error = 0;
    return error;
}

// After a node ID that is not a whole int.
const char* const kIdentifierAdvice =
    " Node IDs are whole numbers: scripts/gis_to_velmora.py numbers the patches of a table whose "
    "identifiers are names, codes or larger numbers.";

// The same as formatted input would see: a directory or an unreadable file
// opens but reads as empty. On failure open_error() holds the cause.
bool read_whole_file(const std::string& name, std::string& text) {
    errno = 0;
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        open_error() = errno != 0 ? errno : EIO;
        return false;
    }
    text.clear();
    struct stat info {};
    if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // Straight into place; a file that shrank meanwhile keeps what it gave.
        text.resize(static_cast<std::size_t>(info.st_size));
        in.read(&text[0], static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (in.eof() || !in) return true;
    }
    // Block by block: a pipe or a FIFO tells no size, and a regular file may
    // have grown.
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, static_cast<std::size_t>(in.gcount()));
    return true;
}

// Texts of the pipes, FIFOs and devices read so far, for the whole process:
// they give their text once, and every run of a sweep or of the multi-pair
// mode must see it. Regular files are read again by each run.
std::map<std::string, std::string>& stream_texts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

bool is_stream(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool is_directory(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The first line with a column, or an empty view when every line is blank.
std::string_view first_record_line(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t stop = text.find('\n', pos);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(pos, stop - pos);
        if (count_columns(line) > 0) return line;
        pos = stop + 1;
    }
    return {};
}

// The most bytes of a line that a message quotes.
const std::size_t kQuotedBytes = 40;

// A line as a message quotes it: without its outer blanks, at most
// kQuotedBytes cut at a character boundary, control bytes shown as '?'.
std::string quoted(std::string_view line) {
    std::size_t first = 0, last = line.size();
    while (first < last && is_space(line[first])) ++first;
    while (last > first && is_space(line[last - 1])) --last;
    line = line.substr(first, last - first);
    std::size_t cut = line.size();
    if (cut > kQuotedBytes) {
        cut = kQuotedBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string q = "\"";
    for (char c : line.substr(0, cut)) {
        const unsigned char u = static_cast<unsigned char>(c);
        q += (u < 0x20 && c != '\t') || u == 0x7F ? '?' : c;
    }
    return q + (cut < line.size() ? "...\"" : "\"");
}

// The separators a spreadsheet export uses instead of blanks.
const char* separator_hint(std::string_view line) {
    const bool comma = line.find(',') != std::string_view::npos;
    const bool semicolon = line.find(';') != std::string_view::npos;
    if (comma && semicolon) return ", not by commas or semicolons";
    if (comma) return ", not by commas";
    if (semicolon) return ", not by semicolons";
    return "";
}

// What in a line marks it as a CSV export: "commas", "commas and quotes"; ""
// for none.
std::string csv_marks(std::string_view line) {
    std::vector<std::string> marks;
    if (line.find(',') != std::string_view::npos) marks.push_back("commas");
    if (line.find(';') != std::string_view::npos) marks.push_back("semicolons");
    if (line.find('"') != std::string_view::npos) marks.push_back("quotes");
    std::string text;
    for (std::size_t k = 0; k < marks.size(); ++k)
        text += (k == 0 ? "" : k + 1 == marks.size() ? " and " : ", ") + marks[k];
    return text;
}

// What messages call an input file: "node file nodes.txt".
std::string file_named(bool node_file, const std::string& name) {
    return (node_file ? "node file " : "connection file ") + name;
}

// An input file that read_whole_file could not open, with the cause.
int cannot_open(bool node_file, const std::string& name) {
    const int error = open_error();
    const char* option = node_file ? "-nodeFile" : "-conFile";
    const std::string what =
        error == EACCES || error == EPERM
            ? "velmora may not read it: check its permissions."
            : std::string("check the name given to ") + option +
                  (error == ENOENT ? " (a name without a directory is looked for in the "
                                     "directory velmora runs in)."
                                   : ".");
    return pvr::error_line("Error: Cannot open the " + file_named(node_file, name) + " (" +
                           std::strerror(error) + "): " + what);
}

// ASCII text saved as UTF-16 has a NUL byte beside every character, and no
// byte-order mark to tell it by.
std::string utf16_hint(std::string_view text, const char* holder) {
    if (text.find('\0') == std::string_view::npos) return "";
    return std::string(" The ") + holder +
           " holds NUL bytes, as text saved in UTF-16 does: save the file as plain text (ASCII "
           "or UTF-8).";
}

// Digits grouped by thousands with commas ("1,234", "-12,345,678"): the
// number of commas, 0 for anything else.
int thousands_groups(std::string_view value) {
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) value.remove_prefix(1);
    const std::size_t lead = value.find(',');
    if (lead == 0 || lead > 3 || lead == std::string_view::npos) return 0;
    int groups = 0;
    for (std::size_t k = 0; k < value.size(); ++k) {
        const bool comma_place = k >= lead && (k - lead) % 4 == 0;
        if (comma_place ? value[k] != ',' : !std::isdigit(static_cast<unsigned char>(value[k])))
            return 0;
        if (comma_place) ++groups;
    }
    return (value.size() - lead) % 4 == 0 ? groups : 0;
}

// A value that reads as a number once its comma is a point was written with
// a decimal comma; "1,234" may also be a thousand and more, written with a
// thousands separator.
std::string decimal_comma_hint(std::string_view value) {
    if (value.size() > kQuotedBytes || value.find(',') == std::string_view::npos ||
        value.find('.') != std::string_view::npos)
        return "";
    const int groups = thousands_groups(value);
    if (groups > 0) {
        std::string without(value);
        without.erase(std::remove(without.begin(), without.end(), ','), without.end());
        if (groups > 1) {
            return " Write numbers without thousands separators: " + without + ", not " +
                   std::string(value) + ".";
        }
        std::string with_point(value);
        std::replace(with_point.begin(), with_point.end(), ',', '.');
        return " Write numbers with a point and without thousands separators: " + with_point +
               " if the comma is a decimal comma, " + without + " if it separates thousands.";
    }
    std::string with_point(value);
    std::replace(with_point.begin(), with_point.end(), ',', '.');
    numberScanner in(with_point);
    float v = 0.0f;
    if (in.read_float(v) != numberScanner::ok || in.read_float(v) != numberScanner::at_end)
        return "";
    return " Write decimal numbers with a point: " + with_point + ", not " + std::string(value) +
           ".";
}

// A record that stops its reader, in one line: the file, the line, the column
// and what it holds. Nothing after it is read and the run stops, so the line
// asks no one to cancel it.
int record_fault(const std::string& fault, const std::string& line, const std::string& file,
                 const char* column, std::string_view found, bool number_expected,
                 const char* advice = "") {
    std::string hint = utf16_hint(found, "value");
    if (hint.empty() && number_expected) hint = decimal_comma_hint(found);
    if (hint.empty()) hint = advice;
    return pvr::error_line("Error: " + fault + " has been found in line " + line + " of the " +
                           file + " (" + column + " column): " + quoted(found) + "." + hint);
}

// The columns of a line, as the shape check counts them.
std::vector<std::string_view> columns_of(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_space(line[at])) ++at;
        std::size_t stop = at;
        while (stop < line.size() && !is_space(line[stop])) ++stop;
        if (stop > at) columns.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return columns;
}

bool is_number(std::string_view column) {
    numberScanner in(column);
    float v = 0.0f;
    return in.read_float(v) == numberScanner::ok && in.read_float(v) == numberScanner::at_end;
}

// The first column of a line that is not a number, or an empty view.
std::string_view text_column(std::string_view line) {
    numberScanner in(line);
    for (float v = 0.0f;;) {
        const numberScanner::status s = in.read_float(v);
        if (s == numberScanner::at_end) return {};
        if (s == numberScanner::not_numeric) return in.column();
    }
}

// Points out a column of text where the readers take numbers only.
std::string text_column_hint(int line, std::string_view column) {
    return " Line " + std::to_string(line) + " holds " + quoted(column) +
           ", which is not a number: keep only the columns of numbers, or convert the GIS export "
           "with scripts/gis_to_velmora.py.";
}

// A line whose number of columns differs from the first line's, in one line
// that quotes both: either may be the odd one. Names with commas or blanks
// in a GIS export are the usual cause.
void report_other_width(const std::string& file, int line, int columns, std::string_view text,
                        int first_columns, std::string_view first) {
    auto count = [](int c) { return std::to_string(c) + (c == 1 ? " column" : " columns"); };
    std::string hint = utf16_hint(text, "line");
    if (hint.empty()) hint = utf16_hint(first, "first line");
    if (hint.empty() && (text.find_first_of(",\"") != std::string_view::npos ||
                         first.find_first_of(",\"") != std::string_view::npos)) {
        hint =
            " Names with commas must be removed, or quoted fields converted: "
            "scripts/gis_to_velmora.py converts a GIS export.";
    }
    // A name of several words takes as many columns.
    if (hint.empty()) {
        const std::string_view name = text_column(text);
        const std::string_view in_first = name.empty() ? text_column(first) : std::string_view();
        if (!name.empty()) hint = " A name with blanks?" + text_column_hint(line, name);
        if (!in_first.empty()) hint = " A name with blanks?" + text_column_hint(1, in_first);
    }
    pvr::error_line(
        "Error: Not all the lines within the " + file + " have the same number of columns. Line " +
        std::to_string(line) + " has " + count(columns) + " (" + quoted(text) + "), while line 1 " +
        (first_columns == 0 ? std::string("is blank")
                            : "has " + count(first_columns) + " (" + quoted(first) + ")") +
        "." + hint);
}

// Raises `text` when the reservation fails (or the test hook names `hook`).
template <class F>
auto guarded_or_text(F make, const char* text, const char* hook) -> decltype(make()) {
    try {
        if (pvr::reservation_must_fail(hook)) throw std::bad_alloc();
        return make();
    } catch (const std::bad_alloc&) {
        throw pvr::reservation_text{text};
    }
}

const char* const kNodeBlockText =
    "Not enough memory.\n Please restart the software \n and try with a lower number of nodes\n";

// A pair met again with other values, reported once the line it replaces is known.
struct repeatedPair {
    int id1, id2;  // as written on the repeating line
    int line;
    float before, before_changed;  // the values it replaces
    float value, changed;
    bool with_changed;  // a pair of existing nodes under the link change option
    int previous_line;
};

// Two values as a message shows them: six significant digits, or nine when
// six would show them alike.
std::pair<std::string, std::string> value_texts(float x, float y) {
    for (int digits : {6, 9}) {
        std::ostringstream a, b;
        a.precision(digits);
        b.precision(digits);
        a << x;
        b << y;
        if (a.str() != b.str() || digits == 9) return {a.str(), b.str()};
    }
    return {};
}

// One stored record of the connection file: a pair of existing nodes
// (row > col, or a node with itself), or a candidate (row n + c) with an
// existing node (col). Its changed value, with -change, is kept apart.
struct pairRecord {
    int row, col;
    float value;
    int tag;  // e, the record's place in file order; ~e where the line names col first

    // Left unset: the sorting passes write every one before reading it.
    pairRecord() {}
    pairRecord(int r, int c, float v, int t) : row(r), col(c), value(v), tag(t) {}
    int place() const { return tag < 0 ? ~tag : tag; }
};

// Sorts the records by row, keeping file order within a row: stable
// counting passes over 8 bits of the row at a time. One pass over all the
// rows at once would scatter its writes over as many places as there are
// rows, which costs more than the passes together.
void sort_by_row(std::vector<pairRecord>& records, int rows) {
    std::vector<pairRecord> other(records.size());
    for (int shift = 0; shift == 0 || ((rows - 1) >> shift) > 0; shift += 8) {
        std::int64_t at[257] = {};
        for (const pairRecord& r : records) ++at[((r.row >> shift) & 255) + 1];
        for (int d = 0; d < 256; ++d) at[d + 1] += at[d];
        for (const pairRecord& r : records) other[at[(r.row >> shift) & 255]++] = r;
        records.swap(other);
    }
}

}  // namespace

template <class real>
pelvaroProgramT<real>::pelvaroProgramT(bool distType_, bool probType_, bool adjType_, bool selA_,
                               bool selCCP_, bool selLCP_, bool selIIC_, bool selNC_, bool selNL_,
                               bool selH_, bool selF_, bool selAWF_, bool selPC_, bool selBC_,
                               bool selBCPC_, bool selBCIIC_, std::string nodeFile_,
                               std::string conFile_, float confAdj_, float confProbDist_,
                               float confProbProb_, float pcHeur_, bool pcHeurAll_,
                               bool onlyOverall_, bool allPairs_, bool nodeTypes_,
                               bool linkRemoval_, bool linkImprovement_, float maxValue_,
                               bool linkChange_, float landscapeArea, bool linkCentralityPC_)
    : sizeLandscapeArea(landscapeArea),
      selA(selA_),
      selCCP(selCCP_),
      selLCP(selLCP_),
      selIIC(selIIC_),
      selNC(selNC_),
      selNL(selNL_),
      selH(selH_),
      selF(selF_),
      selAWF(selAWF_),
      selPC(selPC_),
      selBC(selBC_),
      selBCPC(selBCPC_),
      selBCIIC(selBCIIC_),
      linkRemoval(linkRemoval_),
      linkImprovement(linkImprovement_),
      maxValue(maxValue_),
      linkChange(linkChange_),
      distType(distType_),
      probType(probType_),
      adjType(adjType_),
      nodeFile(std::move(nodeFile_)),
      conFile(std::move(conFile_)),
      confAdj(confAdj_),
      confProbProb(confProbProb_),
      confProbDist(confProbDist_),
      pcHeur(pcHeur_),
      pcHeurAll(pcHeurAll_),
      onlyOverall(onlyOverall_),
      allPairs(allPairs_),
      nodeTypes(nodeTypes_),
      linkCentralityPC(linkCentralityPC_) {}

template <class real>
bool pelvaroProgramT<real>::exist_nodes(int id, int& index) const {
    auto it = nodeIndex.find(id);
    index = it == nodeIndex.end() ? -1 : it->second;
    return index >= 0;
}

template <class real>
bool pelvaroProgramT<real>::exist_nodesAdd(int id, int& index) const {
    auto it = nodeIndexAdd.find(id);
    index = it == nodeIndexAdd.end() ? -1 : it->second;
    return index >= 0;
}

template <class real>
const std::string* pelvaroProgramT<real>::input_text(const std::string& name) {
    auto found = inputTexts.find(name);
    if (found != inputTexts.end()) return &found->second;
    auto streamed = stream_texts().find(name);
    if (streamed != stream_texts().end()) return &streamed->second;
    const bool stream = is_stream(name);
    std::string text;
    if (!read_whole_file(name, text)) return nullptr;
    // A UTF-8 byte-order mark, as spreadsheets write it, is no part of the first record.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (stream) return &stream_texts().emplace(name, std::move(text)).first->second;
    return &inputTexts.emplace(name, std::move(text)).first->second;
}

// Whole lines are measured, whatever their length. `lines` counts non-blank
// lines only, and a report of another width names a line by that count. When
// the first line is blank (columns = 0), blank lines and the final failed
// read match and are counted too.
template <class real>
int pelvaroProgramT<real>::verifyFile(std::string name, int& columns, int& lines, bool node_file) {
    const std::string* text = input_text(name);
    if (text == nullptr) {
        columns = 0;
        lines = 0;
        return cannot_open(node_file, name);
    }
    // The lines a line-by-line read would give: a final line break ends the
    // last line and does not open another.
    std::size_t pos = 0;
    std::string_view line;
    auto next_line = [&]() {
        if (pos >= text->size()) return false;
        std::size_t stop = text->find('\n', pos);
        if (stop == std::string::npos) stop = text->size();
        line = std::string_view(*text).substr(pos, stop - pos);
        pos = stop + 1;
        return true;
    };
    pvr::boundedReport reports("of " + name + " with another number of columns");
    int errors = 0;
    bool read = next_line();
    const std::string_view first = read ? line : std::string_view();
    columns = read ? count_columns(line) : 0;
    lines = 1;
    while (read) {
        ++lines;
        read = next_line();
        int count = read ? count_columns(line) : 0;
        if (count == columns) continue;
        if (count == 0) {
            --lines;
        } else {
            if (reports.admit())
                report_other_width(file_named(node_file, name), lines, count, line, columns, first);
            ++errors;
        }
    }
    reports.close();
    return errors;
}

template <class real>
int pelvaroProgramT<real>::check_file_start(const std::string& name, bool node_file) {
    const std::string file = node_file ? "node file " : "connection file ";
    // Read as a file, a directory raises a read failure: refuse it by name first.
    if (is_directory(name)) {
        return pvr::error_line("Error: The " + file + name + " is a directory: " +
                               (node_file ? "-nodeFile" : "-conFile") + " must name a file.");
    }
    // Checked before the connection file is read: on a terminal that read
    // would wait for more input.
    if (!node_file && is_stream(nodeFile) && same_file(nodeFile, name)) {
        return pvr::error_line("Error: The connection file " + name +
                               " is the same stream as the node file " + nodeFile +
                               ": reading the node file took the stream to its end, so the "
                               "connection file would be empty. Give each file its own stream "
                               "or name.");
    }
    const std::string* text = input_text(name);
    if (text == nullptr) return 0;
    if (text->compare(0, 2, "\xFF\xFE") == 0 || text->compare(0, 2, "\xFE\xFF") == 0) {
        return pvr::error_line("Error: The " + file + name +
                               " is in UTF-16 (it begins with a UTF-16 byte-order mark): save it "
                               "as plain text (ASCII or UTF-8).");
    }
    // A record begins with a node ID: a sign, a digit or a point. Anything
    // else on the first line is a header, which the readers would take for a
    // faulty record and let every later check go wrong.
    const std::string_view line = first_record_line(*text);
    if (line.empty()) return 0;
    std::size_t lead = 0;
    while (is_space(line[lead])) ++lead;
    const char c = line[lead];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return 0;
    // Big-endian UTF-16 without its mark begins with a NUL byte: no header.
    std::string advice = utf16_hint(line, "line");
    const std::string export_marks = csv_marks(line);
    const std::vector<std::string_view> words = columns_of(line);
    const bool ends_in_number = words.size() > 1 && is_number(words.back());
    if (!advice.empty()) {
        // UTF-16 said it all
    } else if (!export_marks.empty()) {
        advice = " It holds " + export_marks +
                 ", as a CSV export does: scripts/gis_to_velmora.py converts such an export "
                 "(its header line, quotes and separators) into velmora's node and connection "
                 "files.";
    } else if (ends_in_number) {
        // "P-001 1.091": a data line whose identifier is a name or a code.
        advice = " Its first column, " + quoted(words.front()) +
                 ", is not a whole number, and node IDs are: scripts/gis_to_velmora.py numbers "
                 "the patches of a table whose identifiers are names or codes.";
    } else {
        advice = " A header line? Remove it: the " + file + "has no header line.";
    }
    return pvr::error_line("Error: Line 1 of the " + file + name + " is not " +
                           (node_file ? "a node line" : "a pair of nodes") + ": it reads " +
                           quoted(line) + "." + advice);
}

template <class real>
std::string pelvaroProgramT<real>::first_line_columns(const std::string& name, bool node_file,
                                                      int columns) {
    const std::string file = node_file ? "node file " : "connection file ";
    const std::string* text = input_text(name);
    const std::string_view line = text ? first_record_line(*text) : std::string_view();
    if (columns == 0 || line.empty())
        return " The " + file + name + " is empty or has only blank lines.";
    std::string hint;
    if (!csv_marks(line).empty()) {
        hint = " scripts/gis_to_velmora.py converts a CSV export into velmora's files.";
    } else if (!text_column(line).empty()) {
        hint = text_column_hint(1, text_column(line));
    }
    return " Line 1 of the " + file + name + " has " + std::to_string(columns) +
           (columns == 1 ? " column (" : " columns (") + quoted(line) +
           "); columns are separated by blanks or tabs" + separator_hint(line) + "." + hint;
}

template <class real>
int pelvaroProgramT<real>::load_data() {
    int created = create_arrays();
    int nodes = initialize_arrays_nodes();
    // A counted reservation failure may leave matrix rows missing; a node
    // file read only in part would make its later nodes unknown to every
    // pair that names them.
    int cons = created == 0 && nodes == 0 ? initialize_arrays_connections() : 0;
    // The readers are done: the computation needs the arrays, not the text.
    inputTexts.clear();
    int errors = created + nodes + cons;
    if (errors == 0) errors = create_link_records();
    if (errors != 0) return errors;
    return check_attribute_magnitudes();
}

namespace {

// The magnitudes of one landscape's attributes that bound its index values.
struct attributeSums {
    double sum = 0.0;                // S, the sum of |a|
    double squares = 0.0;            // Q, the sum of a^2
    double top = 0.0, second = 0.0;  // the two largest |a|

    void add(float a) {
        const double m = std::fabs(static_cast<double>(a));
        sum += m;
        squares += m * m;
        if (m > top) {
            second = top;
            top = m;
        } else if (m > second) {
            second = m;
        }
    }
};

// Whether a value stays finite once narrowed to float, as every written
// value is (the double numerators included).
bool fits_float(double x) { return std::isfinite(static_cast<float>(x)); }

int attributes_too_large(const std::string& what, double value) {
    std::ostringstream v;
    v << value;
    return pvr::error_line("Error: The node attributes are too large for the computation: " + what +
                           " (" + v.str() +
                           ") makes values beyond the single-precision range (3.40282e+38). "
                           "Please express them in larger units (hectares instead of square "
                           "metres, for example).");
}

}  // namespace

// Before anything is computed: the largest value that each selected index
// can reach with these attributes, whatever the links (every pair linked with
// probability 1), must stay within the float range. In double, S^2 cannot
// overflow. AL needs no bound: it reaches the landscapes as an int, so AL^2
// stays below 2^62.
template <class real>
int pelvaroProgramT<real>::check_attribute_magnitudes() const {
    attributeSums global;
    for (float a : attributes) global.add(a);
    // Nodes of type -1 stay in every landscape but have no scenario of their
    // own: their dA and their losses are never formed.
    double evaluated_top = 0.0;  // the largest |a| with a dA
    double awf_loss = 0.0;       // the largest AWF a node scenario can lose
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (types[i] != 1) continue;
        const double m = std::fabs(static_cast<double>(attributes[i]));
        evaluated_top = std::max(evaluated_top, m);
        awf_loss = std::max(awf_loss, 2 * m * (global.sum - m));
    }
    // Landscapes with one candidate added: the bounds grow with its |a|.
    const bool scenarios = !onlyOverall;
    int widest = -1;
    if (scenarios) {
        for (std::size_t c = 0; c < attributesAdd.size(); ++c) {
            if (widest < 0 || std::fabs(attributesAdd[c]) > std::fabs(attributesAdd[widest]))
                widest = static_cast<int>(c);
        }
    }

    // The sums and numerators of one landscape of total S and squares Q.
    auto numerators_fit = [&](double S, double Q) {
        // AT * AT (CCP), the square of one component's sum (LCP), the sum of
        // a_i a_j p*_ij over ordered pairs (PC): at most S^2.
        if ((selCCP || selLCP || selPC) && !fits_float(S * S)) return false;
        // Two distinct nodes are at least one link apart: a_i a_j / 2 at most.
        if (selIIC && !fits_float((S * S + Q) / 2)) return false;
        // Pairs of distinct nodes only.
        if (selAWF && !fits_float(S * S - Q)) return false;
        return true;
    };

    bool fits = numerators_fit(global.sum, global.squares);
    // Betweenness, global landscape only: pairs of distinct nodes, and for
    // BC(IIC) paths through a third node, two links long at least; each term
    // forms its a_j a_s in float first.
    if (selBCPC && !fits_float(global.sum * global.sum - global.squares)) fits = false;
    if (selBCIIC && (!fits_float((global.sum * global.sum - global.squares) / 3) ||
                     !fits_float(global.top * global.second)))
        fits = false;
    // dAWF multiplies the loss, a float, by 100 before dividing. Node k
    // takes at most 2 a_k (S - a_k); a link of k, 2 a_k a_j, no more.
    if (scenarios && selAWF && !fits_float(100 * awf_loss)) fits = false;
    if (scenarios && selA && !std::isfinite(sizeTotalHabitat)) fits = false;
    if (!fits) return attributes_too_large("their sum", global.sum);

    if (widest >= 0) {
        const double a = std::fabs(static_cast<double>(attributesAdd[widest]));
        // A candidate brings at most 2 a_c S to AWF.
        if (!numerators_fit(global.sum + a, global.squares + a * a) ||
            (selAWF && !fits_float(200 * a * global.sum))) {
            return attributes_too_large(
                "their sum with candidate node ID " + std::to_string(labelsAdd[widest]),
                global.sum + a);
        }
    }

    // dA = 100 a / AT, the product first, in float.
    if (scenarios && selA) {
        double top = evaluated_top;
        if (widest >= 0) top = std::max(top, std::fabs(static_cast<double>(attributesAdd[widest])));
        if (!std::isfinite(100.0f * static_cast<float>(top)))
            return attributes_too_large("the largest of them", top);
    }
    return 0;
}

template <class real>
double pelvaroProgramT<real>::memory_needed(double n, double m) const {
    const bool binary = selCCP || selLCP || selIIC || selNC || selNL || selH || selBC || selBCIIC;
    const bool hops = selIIC || selH;
    const bool probabilistic = selF || selAWF || selPC || selBCPC;
    const double square = n * n;
    const double records = conRecords;
    // The records of the connection file while they are sorted (a record
    // and its place), the rows they become (index and value; the changed
    // values too), the candidates' rows (float) and the bits that find a
    // candidate's pair listed twice.
    double bytes =
        records * (sizeof(pairRecord) + 4 + 8 + (linkChange ? 8 : 0)) + 4 * m * n + m * n / 8;
    // One landscape: neighbour lists (both ends of a pair), link counts (int)
    // with IIC or H; probabilities on the pairs (index and value, both ends)
    // and maximum-product rows (float) for the probabilistic indices. The
    // global landscape keeps the rows the scenario engine computes without.
    const double hopRows = hops ? 4 * square : 0;
    const double pmaxRows = probabilistic ? 4 * square : 0;
    const double lists = (binary ? 8 * records : 0) + (probabilistic ? 16 * records : 0);
    const double onDemand = (hops_on_demand() ? hopRows : 0) + (pmax_on_demand() ? pmaxRows : 0);
    const double rows = lists + (hops_on_demand() ? 0 : hopRows) + (pmax_on_demand() ? 0 : pmaxRows);
    // The global landscape lives through the run. The slower way builds the
    // scenarios from it one at a time (with every row), fills the global
    // rows it reads, and its PC searches work on a matrix of -ln p (double);
    // the scenario engine takes one block of rows and its threads' scratch
    // instead, and where that does not fit, the slower way runs: the run
    // needs the lesser.
    const double matrix = 8 * square;
    const double slower =
        (onlyOverall ? 0 : lists + hopRows + pmaxRows) + onDemand + (selPC ? matrix : 0);
    double scenarios = slower;
    if (useScenarioEngine) {
        const int threads = workers::within_room(workers::count());
        scenarios = std::min(slower, scenarioEngine<real>::bytes_needed(static_cast<int>(n),
                                                                        threads, selPC, hops));
    }
    bytes += rows + scenarios;
    // BC(PC) and the link-use counters search over the matrix too; the
    // counters keep three values on both ends of each pair read.
    if ((selBCPC || linkCentralityPC) && !(selPC && scenarios == slower)) bytes += matrix;
    if (linkCentralityPC) bytes += 2 * 12 * records;
    const double pairs = n * (n - 1) / 2;
    // Improvement keeps a record per pair; removal and change one (and its
    // j) per pair they evaluate, at most one per record read.
    if (linkImprovement) bytes += pairs * static_cast<double>(sizeof(linkScenario));
    const int linkOptions = (linkRemoval ? 1 : 0) + (linkChange ? 1 : 0);
    bytes += linkOptions * std::min(records, pairs) *
             static_cast<double>(sizeof(linkScenario) + sizeof(int));
    return bytes;
}

template <class real>
int pelvaroProgramT<real>::create_arrays() {
    int errors = 0;
    if (nodeTypes) {
        numNodesAdd = verifyNodesNoExist(nodeFile);
        numNodes = numLines - numNodesAdd;
    } else {
        numNodes = numLines;
        numNodesAdd = 0;
    }
    const std::size_t n = static_cast<std::size_t>(numNodes);
    const std::size_t m = static_cast<std::size_t>(numNodesAdd);

    guarded_or_text(
        [&] {
            labels.assign(n, 0);
            labelsAdd.assign(m, 0);
            attributes.assign(n, 0.0f);
            attributesAdd.assign(m, 0.0f);
            types.assign(n, 0);
            return 0;
        },
        kNodeBlockText, "pelvaroProgram_nodeArrays");

    // Refused before the n x n arrays: a run that cannot fit would otherwise
    // end in a reservation failure, or be killed by the system, much later.
    const double needed = memory_needed(static_cast<double>(n), static_cast<double>(m));
    const double available = memory_budget::available_bytes();
    if (needed > available) {
        const auto [needs, has] = memory_budget::format_bytes_apart(needed, available);
        return pvr::error_line("Error: Not enough memory for " + std::to_string(n + m) +
                               " nodes: this run needs about " + needs + " and " + has +
                               " are available.");
    }

    // The row starts of the pairs read; with -change the changed values take
    // rows of their own, one value per record at most (trimmed once read).
    if (!pvr::labelled_array_or_report(connections.begin, n + 1, "PelvaroProgram_Connections"))
        ++errors;
    if (linkChange) {
        const std::size_t records = static_cast<std::size_t>(std::max(conRecords, 0));
        if (!pvr::labelled_array_or_report(connectionsDiff.begin, n + 1,
                                           "PelvaroProgram_connectionsDiff_1")) {
            ++errors;
        } else if (!pvr::labelled_array_or_report(connectionsDiff.value, records,
                                                  "PelvaroProgram_connectionsDiff_2")) {
            ++errors;
        } else {
            connectionsDiff.value.clear();  // room only: no pair is read yet
        }
    }
    if (!pvr::labelled_array_or_report(connectionsAdd, m, "connectionsAdd_1")) {
        ++errors;
    } else {
        for (std::size_t c = 0; c < m; ++c) {
            if (!pvr::labelled_array_or_report(connectionsAdd[c], n, "connectionsAdd_2")) {
                ++errors;
                break;
            }
        }
    }

    guarded_or_text(
        [&] {
            landGlobal = std::make_unique<landscape<real>>();
            landDel = std::vector<landscape<real>>(n);
            landAdd = std::vector<landscape<real>>(m);
            return 0;
        },
        pvr::kEarlierReservationText, "pelvaroProgram_landscapes");
    // One value record per pair j < i instead of n x n landscapes; removal
    // and change take theirs once the pairs are read.
    const std::size_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
    if (linkImprovement &&
        !pvr::labelled_array_or_report(landConSure, pairs, "pelvaroProgram_landConSure")) {
        ++errors;
    }
    return errors;
}

template <class real>
int pelvaroProgramT<real>::create_link_records() {
    // Rows over the listed pairs only: an unlisted pair holds the no-link
    // value, which no loop evaluates. Counted first, so each array is
    // reserved once at its size.
    auto create = [&](linkFamily family, const pairRows& listed, linkRecords& out,
                      const char* label) {
        const int n = listed.rows();
        std::size_t kept = 0;
        for (int i = 0; i < n; ++i) {
            listed.each_below(i, false, [&](int j, float) {
                if (link_handled(family, i, j)) ++kept;
            });
        }
        if (!pvr::labelled_array_or_report(out.begin, static_cast<std::size_t>(n) + 1, label) ||
            !pvr::labelled_array_or_report(out.to, kept, label) ||
            !pvr::labelled_array_or_report(out.values, kept, label))
            return 1;
        std::size_t e = 0;
        for (int i = 0; i < n; ++i) {
            out.begin[i] = static_cast<std::int64_t>(e);
            listed.each_below(i, false, [&](int j, float) {
                if (link_handled(family, i, j)) out.to[e++] = j;
            });
        }
        out.begin[n] = static_cast<std::int64_t>(e);
        return 0;
    };
    int errors = 0;
    if (linkRemoval)
        errors += create(linkFamily::removal, connections, landDelCon, "pelvaroProgram_landDelCon");
    if (linkChange)
        errors +=
            create(linkFamily::change, connectionsDiff, landConDiff, "pelvaroProgram_landConDiff");
    return errors;
}

template <class real>
int pelvaroProgramT<real>::verifyNodesNoExist(std::string name) {
    const std::string* text = input_text(name);
    if (text == nullptr) {
        cannot_open(true, name);  // counted by the node reader, which meets it again
        return 0;
    }
    // A value that is not numeric ends the count silently: the node reader,
    // which reads at least as strictly, stops at that record or before it
    // and reports it with its line.
    numberScanner in(*text);
    int count = 0;
    for (;;) {
        float id = 0.0f, attribute = 0.0f, type = 0.0f;
        if (in.read_float(id) != numberScanner::ok ||
            in.read_float(attribute) != numberScanner::ok ||
            in.read_float(type) != numberScanner::ok)
            break;
        if (type == 0.0f) ++count;
    }
    return count;
}

template <class real>
int pelvaroProgramT<real>::initialize_arrays_nodes() {
    sizeTotalHabitat = 0.0f;
    const std::string* text = input_text(nodeFile);
    if (text == nullptr) return cannot_open(true, nodeFile);
    numberScanner in(*text);
    const std::string file = file_named(true, nodeFile);
    pvr::boundedReport negatives("of the " + file + " with a negative node attribute value",
                                 "Warning: ");
    pvr::boundedReport repeats("of the node file with a node ID listed before", "Warning: ");
    // Lines of the first record of every identifier and of its first existing
    // (type 1 or -1) record: the connection file reaches the existing one
    // when there is one, else the first candidate.
    struct firstLines {
        int any, existing;
    };
    std::unordered_map<int, firstLines> first_line;
    struct repeatedId {
        int id, line;
    };
    std::vector<repeatedId> repeated;  // the ones shown, reported once every line is known
    int result = 0;
    std::size_t stored = 0, stored_add = 0;
    for (int k = 1;; ++k) {
        const std::string line = std::to_string(k);
        int id = 0;
        numberScanner::shape form = numberScanner::whole;
        numberScanner::status s = in.read_identifier(id, form);
        if (s == numberScanner::at_end) break;
        if (s == numberScanner::not_numeric || form != numberScanner::whole) {
            result = record_fault(identifier_fault(s, form), line, file, "first", in.column(),
                                  false, kIdentifierAdvice);
            break;
        }
        float attribute = 0.0f;
        s = in.read_float(attribute);
        if (s == numberScanner::at_end) break;
        if (s == numberScanner::not_numeric) {
            result = record_fault("A non-numerical node attribute value", line, file, "second",
                                  in.column(), true);
            break;
        }
        // An infinite or NaN attribute would run through every sum and index.
        if (!std::isfinite(attribute)) {
            result = record_fault(
                "A node attribute value that is not a finite single-precision number (nan, inf, "
                "or of a magnitude beyond 3.40282e+38)",
                line, file, "second", in.column(), false);
            break;
        }
        if (attribute < 0) {
            negatives.line("Warning: A negative node attribute value has been found in line " +
                           line + " of the " + file + " (second column): " + quoted(in.column()) +
                           "." + kGoesOn +
                           " Attributes are amounts such as areas, 0 or more: correct the file.");
        }
        int type = 1;
        if (nodeTypes) {
            float t = 0.0f;
            s = in.read_float(t);
            if (s == numberScanner::at_end) break;
            if (s == numberScanner::not_numeric) {
                result =
                    record_fault("A non-numerical value", line, file, "third", in.column(), true);
                break;
            }
            // Out of the int range (NaN and infinities included) the round
            // trip through int cannot hold, and the conversion itself is undefined.
            bool integral = t >= static_cast<float>(INT_MIN) && t < 2147483648.0f &&
                            static_cast<float>(static_cast<int>(t)) == t;
            if (!integral) {
                result =
                    record_fault("A non-integer value", line, file, "third", in.column(), false);
                break;
            }
            type = static_cast<int>(t);
            if constexpr (revision::no_excluded_nodes) {
                if (type != 0 && type != 1) {
                    result = record_fault("A value different from 0 or 1", line, file, "third",
                                          in.column(), false);
                    break;
                }
            }
            if (type != 0 && type != 1 && type != -1) {
                result = record_fault("A value different from 0 or 1 or -1", line, file, "third",
                                      in.column(), false);
                break;
            }
        }
        // Kept and stored all the same: lookups take the first match.
        auto [seen, is_new] = first_line.emplace(id, firstLines{k, 0});
        if (!is_new && repeats.admit()) repeated.push_back({id, k});
        if (type != 0 && seen->second.existing == 0) seen->second.existing = k;
        if (type == 0) {
            if (stored_add < labelsAdd.size()) {
                labelsAdd[stored_add] = id;
                attributesAdd[stored_add] = attribute;
                ++stored_add;
            }
        } else if (stored < labels.size()) {
            labels[stored] = id;
            attributes[stored] = attribute;
            types[stored] = type;
            sizeTotalHabitat += attribute;  // float on purpose, in file order
            ++stored;
        }
    }
    negatives.close();
    for (const repeatedId& r : repeated) {
        const firstLines& f = first_line[r.id];
        pvr::message_line("Warning: Node ID " + std::to_string(r.id) +
                          " is listed twice in the node file " + nodeFile + ", in lines " +
                          std::to_string(f.any) + " and " + std::to_string(r.line) +
                          ": each line is kept as a node of its own, and the connection file "
                          "reaches only the node of line " +
                          std::to_string(f.existing != 0 ? f.existing : f.any) + ".");
    }
    repeats.close();

    // Compared with the AL the landscapes use, whole, too: 284.9 is used as
    // 284, below a sum of 284.52.
    const float used_area = static_cast<float>(al_as_int(sizeLandscapeArea));
    if ((sizeTotalHabitat > sizeLandscapeArea || sizeTotalHabitat > used_area) &&
        sizeLandscapeArea != 0.0f) {
        // Where only the whole number falls below the sum, say so.
        std::ostringstream whole;
        if (!(sizeTotalHabitat > sizeLandscapeArea))
            whole << " AL is used as a whole number: " << used_area << " for " << sizeLandscapeArea
                  << ".";
        pvr::message_line(
            "Error:  Maximum landscape attribute (AL) is lower than the sum of node "
            "attributes." +
            whole.str() +
            "\n Only the numerators of the overall LCP, IIC and PC values will be computed.");
        landscapeAreaFunction = false;
        sizeLandscapeArea = 1.0f;
    } else if (sizeLandscapeArea != 0.0f) {
        landscapeAreaFunction = true;
    } else {
        landscapeAreaFunction = false;
        sizeLandscapeArea = 1.0f;
    }
    return result;
}

template <class real>
int pelvaroProgramT<real>::initialize_arrays_connections() {
    const float no_link = distType ? std::numeric_limits<float>::max() : 0.0f;  // infinitF
    const int n = static_cast<int>(labels.size());
    const int m = static_cast<int>(labelsAdd.size());
    // Rows with no pair until the file is read.
    connections.absent = no_link;
    connections.begin.assign(static_cast<std::size_t>(n) + 1, 0);
    connections.to.clear();
    if (linkChange) {
        connectionsDiff.absent = no_link;
        connectionsDiff.begin.assign(static_cast<std::size_t>(n) + 1, 0);
        connectionsDiff.to.clear();
    }
    for (auto& row : connectionsAdd) row.assign(row.size(), no_link);
    // Lookups take the first node of an identifier, as a scan of the file would.
    nodeIndex.clear();
    nodeIndexAdd.clear();
    nodeIndex.reserve(static_cast<std::size_t>(n));
    nodeIndexAdd.reserve(static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i) nodeIndex.emplace(labels[i], i);
    for (int c = 0; c < m; ++c) nodeIndexAdd.emplace(labelsAdd[c], c);

    int columns = 0, records = conRecords;
    // Only the record count is used: measured already by the settings check.
    if (records <= 0) verifyFile(conFile, columns, records, false);
    const std::string* text = input_text(conFile);
    if (text == nullptr) return cannot_open(false, conFile);
    const std::string file = file_named(false, conFile);
    // Range reports: the record is stored anyway. Each check reports its
    // first lines only.
    const char* opening = "A negative distance value";
    const char* advice = " Distances are 0 or more: correct the file.";
    const char* fault = "with a negative distance value";
    if (probType) {
        opening = "A probability value smaller than 0 or bigger than 1";
        advice = " Correct the file, or give -t dist if it holds distances.";
        fault = "with a probability value smaller than 0 or bigger than 1";
    } else if (adjType) {
        opening = "A link value different from 0 or 1";
        advice =
            " Correct the file, or give -t dist or -t prob if it holds distances or "
            "probabilities.";
        fault = "with a link value different from 0 or 1";
    }
    auto out_of_range = [&](float v) {
        if (distType) return v < 0;
        if (probType) return v < 0 || v > 1;
        return v < 0 || (v > 0 && v < 1) || v > 1;
    };
    // Where a probability is formed from the value, one outside [0, 1] (a
    // negative distance gives p above 1) would reach every index: the run
    // stops. Under -t adj a value other than 0 or 1 means nothing, and the
    // run stops too. With binary indices only, a distance or a probability
    // out of range still just links the pair or not.
    const bool probabilities_formed = (selF || selAWF || selPC || selBCPC) && !adjType;
    const bool range_stops = probabilities_formed || adjType;
    const char* const range_lead = range_stops ? "Error: " : "Warning: ";
    const char* const range_end =
        probabilities_formed ? kConStops : (adjType ? kLinkStops : kGoesOn);
    // Only a distance may be infinite: it means no link, like a pair not
    // listed. Any other non-finite value would reach the indices.
    auto admissible = [&](float v) {
        return std::isfinite(v) || (distType && v == std::numeric_limits<float>::infinity());
    };
    pvr::boundedReport thirdWarnings("of the " + file + " " + fault + " (third column)",
                                     range_lead);
    pvr::boundedReport fourthWarnings("of the " + file + " " + fault + " (fourth column)",
                                      range_lead);
    pvr::boundedReport unknownWarnings(
        "of the connection file with nodes that may not be listed in the node file");
    pvr::boundedReport repeatWarnings(
        "of the connection file with a pair listed before with other values", "Warning: ");
    // Every stored record, in line order; sorted into rows once all are read.
    std::vector<pairRecord> read;
    std::vector<float> read_changed;  // -change: by place in file order
    std::vector<int> unstored;        // lines that stored no record, ascending
    read.reserve(static_cast<std::size_t>(std::max(records, 0)));
    if (linkChange) read_changed.reserve(read.capacity());

    numberScanner in(*text);
    int errors = 0;
    for (int k = 1; k <= records; ++k) {
        auto line = [k] { return std::to_string(k); };  // formed for messages only
        int id1 = 0, id2 = 0;
        numberScanner::shape form = numberScanner::whole;
        numberScanner::status s = in.read_identifier(id1, form);
        if (s == numberScanner::at_end) break;
        if (s == numberScanner::not_numeric || form != numberScanner::whole) {
            errors += record_fault(identifier_fault(s, form), line(), file, "first", in.column(),
                                   false, kIdentifierAdvice);
            break;
        }
        s = in.read_identifier(id2, form);
        if (s == numberScanner::at_end) break;
        if (s == numberScanner::not_numeric || form != numberScanner::whole) {
            errors += record_fault(identifier_fault(s, form), line(), file, "second", in.column(),
                                   false, kIdentifierAdvice);
            break;
        }
        float value = 0.0f, changed = 0.0f;
        std::string_view value_text, changed_text;  // as the file writes them
        // One step per value column: a missing or non-numerical value, then
        // one that no connection type admits.
        auto read_value = [&](float& v, std::string_view& written, const char* column) {
            numberScanner::status r = in.read_float(v);
            written = in.column();
            if (r == numberScanner::at_end) return false;
            if (r == numberScanner::not_numeric) {
                errors +=
                    record_fault("A non-numerical value", line(), file, column, in.column(), true);
                return false;
            }
            if (!admissible(v)) {
                errors += record_fault(
                    distType ? "A distance value that is not a number (nan) or is minus infinity"
                             : "A value that is not a finite single-precision number (nan, inf, "
                               "or of a magnitude beyond 3.40282e+38)",
                    line(), file, column, in.column(), false);
                return false;
            }
            return true;
        };
        if (!read_value(value, value_text, "third")) break;
        if (linkChange && !read_value(changed, changed_text, "fourth")) break;

        auto range_line = [&](const char* column, std::string_view written) {
            return range_lead + std::string(opening) + " has been found in line " + line() +
                   " of the " + file + " (" + column + " column, nodes with IDs " +
                   std::to_string(id1) + " and " + std::to_string(id2) + "): " + quoted(written) +
                   "." + range_end + advice;
        };
        if (out_of_range(value)) {
            if (thirdWarnings.admit()) pvr::message_line(range_line("third", value_text));
            if (range_stops) ++errors;
        }
        if (linkChange && out_of_range(changed)) {
            if (fourthWarnings.admit()) pvr::message_line(range_line("fourth", changed_text));
            if (range_stops) ++errors;
        }

        int a = -1, b = -1;
        bool found1 = exist_nodes(id1, a);
        bool found2 = exist_nodes(id2, b);
        const int e = static_cast<int>(read.size());
        if (found1 && found2) {
            if (a >= b)
                read.emplace_back(a, b, value, e);
            else
                read.emplace_back(b, a, value, ~e);
            if (linkChange) read_changed.push_back(changed);
            continue;
        }
        int c1 = -1, c2 = -1;
        if (found1 || found2) {
            const int existing = found1 ? a : b;
            int c = -1;
            if (exist_nodesAdd(found1 ? id2 : id1, c)) {
                // Candidates take no changed value.
                read.emplace_back(n + c, existing, value, found1 ? ~e : e);
                if (linkChange) read_changed.push_back(0.0f);
                continue;
            }
        }
        unstored.push_back(k);
        if (!found1 && !found2 && exist_nodesAdd(id1, c1) && exist_nodesAdd(id2, c2))
            continue;  // two candidates: never a link of the landscape
        if (unknownWarnings.admit()) {
            // At least one of the two is neither an existing node nor a candidate.
            auto listed = [&](int id) {
                int at = -1;
                return exist_nodes(id, at) || exist_nodesAdd(id, at);
            };
            const std::string i1 = std::to_string(id1), i2 = std::to_string(id2);
            std::string missing;
            if (!listed(id1)) missing = "node ID " + i1 + " is";
            if (id2 != id1 && !listed(id2))
                missing = missing.empty() ? "node ID " + i2 + " is"
                                          : "node IDs " + i1 + " and " + i2 + " are";
            pvr::message_line(
                "Error: Error in the format of the connection file. Nodes with IDs " + i1 +
                " and " + i2 + " are found in line " + line() + " of the " + file +
                ", but at least one of them may not be listed in the " +
                file_named(true, nodeFile) + ": " + missing +
                " missing from it. Processing will continue without using the connection "
                "information for those two nodes, but the RESULTS will probably BE INVALID "
                "because of that error in the input data. Please cancel and discard the "
                "processing and correct the format of the input files.");
        }
    }
    thirdWarnings.close();
    fourthWarnings.close();
    unknownWarnings.close();

    // The text is read: let it go before the rows take their room.
    if (conFile != nodeFile) inputTexts.erase(conFile);
    text = nullptr;

    // Rows in ascending pair order, each pair's records in line order: a pair
    // listed twice keeps the values of its last line. The records go to their
    // rows in file order, then each row by node where the file did not list
    // it so already.
    std::vector<std::int64_t> start(static_cast<std::size_t>(n + m) + 1, 0);
    for (const pairRecord& r : read) ++start[r.row + 1];
    for (int r = 0; r < n + m; ++r) start[r + 1] += start[r];
    sort_by_row(read, n + m);
    // The line of the record at place e: the (e + 1)th line that stored one.
    auto line_of = [&](int e) {
        int low = e + 1, high = e + 1 + static_cast<int>(unstored.size());
        while (low < high) {
            const int mid = low + (high - low) / 2;
            const int below = static_cast<int>(
                std::upper_bound(unstored.begin(), unstored.end(), mid) - unstored.begin());
            if (mid - below >= e + 1)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    auto changed_of = [&](const pairRecord& x) {
        return linkChange ? read_changed[x.place()] : 0.0f;
    };
    auto by_col = [](const pairRecord& x, const pairRecord& y) {
        return x.col < y.col || (x.col == y.col && x.place() < y.place());
    };
    std::vector<repeatedPair> changes;  // repeats with other values
    long long same_repeats = 0;         // repeats that change nothing
    connections.to.clear();
    connections.value.clear();
    connectionsDiff.value.clear();
    connections.to.reserve(read.size());
    connections.value.reserve(read.size());
    if (linkChange) connectionsDiff.value.reserve(read.size());
    for (int r = 0; r < n + m; ++r) {
        pairRecord* first = read.data() + start[r];
        pairRecord* last = read.data() + start[r + 1];
        if (!std::is_sorted(first, last, by_col)) std::sort(first, last, by_col);
        for (pairRecord* x = first; x != last; ++x) {
            const bool again = x != first && x[-1].col == x->col;
            if (again) {
                // Compared with the values they replace, those of the pair's line before.
                const pairRecord& before = x[-1];
                const bool with_changed = linkChange && r < n;
                if (before.value == x->value &&
                    (!with_changed || changed_of(before) == changed_of(*x))) {
                    ++same_repeats;
                } else {
                    const int row_id = r < n ? labels[r] : labelsAdd[r - n];
                    const int col_id = labels[x->col];
                    const bool swapped = x->tag < 0;
                    changes.push_back({swapped ? col_id : row_id, swapped ? row_id : col_id,
                                       line_of(x->place()), before.value, changed_of(before),
                                       x->value, changed_of(*x), with_changed,
                                       line_of(before.place())});
                }
            }
            if (r >= n) {
                connectionsAdd[r - n][x->col] = x->value;
                continue;
            }
            // The later line replaces the pair's values.
            if (again) {
                connections.value.back() = x->value;
                if (linkChange) connectionsDiff.value.back() = changed_of(*x);
                continue;
            }
            connections.to.push_back(x->col);
            connections.value.push_back(x->value);
            if (linkChange) connectionsDiff.value.push_back(changed_of(*x));
        }
        if (r < n) connections.begin[r + 1] = static_cast<std::int64_t>(connections.to.size());
    }
    std::vector<pairRecord>().swap(read);
    std::vector<float>().swap(read_changed);
    connections.to.shrink_to_fit();
    connections.value.shrink_to_fit();
    if (linkChange) {
        connectionsDiff.begin = connections.begin;
        connectionsDiff.to = connections.to;
        connectionsDiff.value.shrink_to_fit();
    }
    // The repeats shown are the first ones in line order.
    std::sort(changes.begin(), changes.end(),
              [](const repeatedPair& x, const repeatedPair& y) { return x.line < y.line; });
    std::vector<repeatedPair> repeats;
    for (const repeatedPair& r : changes)
        if (repeatWarnings.admit()) repeats.push_back(r);
    for (const repeatedPair& r : repeats) {
        const std::string before = std::to_string(r.previous_line);
        const std::string after = std::to_string(r.line);
        auto [was, is] = value_texts(r.before, r.value);
        if (r.with_changed) {
            auto [was_changed, is_changed] = value_texts(r.before_changed, r.changed);
            was += " and " + was_changed;
            is += " and " + is_changed;
        }
        pvr::message_line("Warning: The pair of nodes with IDs " + std::to_string(r.id1) + " and " +
                          std::to_string(r.id2) + " is listed twice in the connection file " +
                          conFile + " with different values: line " + before + " has " + was +
                          ", line " + after + " has " + is + "; the " +
                          (r.with_changed ? "values" : "value") + " of line " + after +
                          (r.with_changed ? " are" : " is") + " used.");
    }
    repeatWarnings.close();
    if (same_repeats > 0) {
        const bool one = same_repeats == 1;
        pvr::message_line(
            "Note: " + std::to_string(same_repeats) +
            (one ? " line of the connection file " : " lines of the connection file ") + conFile +
            (one ? " repeats" : " repeat") + " a pair of nodes listed before, with the same " +
            (linkChange ? "values" : "value") +
            " (as when each pair is listed in both directions): " +
            (one ? "it changes" : "they change") + " nothing.");
    }
    return errors;
}

template class pelvaroProgramT<float>;
template class pelvaroProgramT<double>;
