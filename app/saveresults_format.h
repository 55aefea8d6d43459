#pragma once

#include <ios>
#include <ostream>
#include <string>

// A threshold cell of the summary files: a sweep writes a value with more
// than six significant digits where six would write two of its runs alike.
struct threshold {
    // Implicit on purpose: a plain float is a threshold of six digits.
    threshold(float v, int significant_digits = 6) : value(v), digits(significant_digits) {}
    float value;
    int digits;
};

// The only code that writes a separator, a line end or a number into a result
// file. Numbers go out in the default stream notation with six significant
// digits (25, 0.333333, 1.23457e+06, 1e-05), ints in decimal.
//
// Two line shapes exist. The importance and summary files end every cell with
// a tab, so their lines end "\t\n" and a row without values still carries the
// tabs of its leading cells. The overall and graph files put a tab between
// cells only, so no line ends with a tab.
//
//     tsv_row(out).cell(id).cell(dpc).cell(varpc).end();
class tsv_row {
  public:
    enum shape { tab_after_each, tab_between };

    explicit tsv_row(std::ostream& out, shape s = tab_after_each) : out_(out), shape_(s) {
        out_.unsetf(std::ios::floatfield);
        out_.precision(6);
    }

    tsv_row& cell(int v) { return put(v); }
    tsv_row& cell(float v) { return put(v); }
    tsv_row& cell(double v) { return put(v); }
    tsv_row& cell(const char* text) { return put(text); }
    tsv_row& cell(const std::string& text) { return put(text); }
    tsv_row& cell(threshold t) {
        out_.precision(t.digits);
        put(t.value);
        out_.precision(6);
        return *this;
    }
    // Any other type would be converted silently; a value that must be
    // narrowed or widened is converted by the caller, where it shows.
    template <class T>
    tsv_row& cell(T) = delete;

    void end() { out_ << '\n'; }

  private:
    template <class V>
    tsv_row& put(const V& v) {
        if (shape_ == tab_between && !first_) out_ << '\t';
        out_ << v;
        if (shape_ == tab_after_each) out_ << '\t';
        first_ = false;
        return *this;
    }

    std::ostream& out_;
    shape shape_;
    bool first_ = true;
};

// Visits every unordered pair of existing nodes once, in the order of every
// pair file: i ascending, then j = 0..i-1, node i first ((1,0), (2,0), (2,1),
// (3,0)...). Rows and the pair sums depend on this order.
template <class Visit>
void for_each_node_pair(int n, Visit visit) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) visit(i, j);
}
