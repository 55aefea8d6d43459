/*
 * Writes the per-node component file and the per-pair files of a network: adjacency, direct
 * probability, maximum product probability, and three used-link values per pair. Each public
 * writer takes the program and a stream. The saveresults actions hand one of them, as a rowWriter,
 * to save_graph_file, which passes it to write_result_file. Every pair line goes through
 * write_pair_line in the order of for_each_node_pair, so the pair files agree row for row.
 * maxProductFile streams the maximum product file row by row while rows arrive in order, and
 * finish fills the remaining rows from the program's values.
 */
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"

namespace {

template <class real>
using rowWriter = void (*)(const pelvaroProgramT<real>&, std::ostream&);

// The writers have no result of their own, so the callback given to write_result_file returns true
// every time.
template <class real>
void save_graph_file(pelvaroProgramT<real>* p, const std::string& name, rowWriter<real> write) {
    write_result_file(name, [p, write](std::ostream& out) {
        write(*p, out);
        return true;
    });
}

// The line of pair (i, j): identifiers first, value always asked as (i, j).
template <class real, class Values>
void write_pair_line(const pelvaroProgramT<real>& p, std::ostream& out, int i, int j,
                     Values& values) {
    // tab_between, so a pair line is the two labels and the values with no tab after the last
    // cell.
    tsv_row row(out, tsv_row::tab_between);
    row.cell(p.valueOfLabel(i)).cell(p.valueOfLabel(j));
    // values writes the pair's own cells and gets i and j in the same order as the labels.
    values(row, i, j);
    row.end();
}

// One line per pair. Lines go straight into out: a file that fails midway
// is never put in place.
template <class real, class Values>
void write_pair_lines(const pelvaroProgramT<real>& p, std::ostream& out, Values values) {
    // With n nodes this writes n*(n-1)/2 lines, and none for n of 0 or 1.
    for_each_node_pair(p.numberNodes(),
                       [&](int i, int j) { write_pair_line(p, out, i, j, values); });
}

// The lines of rows first..n-1 alone, in the same order.
template <class real, class Values>
void write_pair_rows(const pelvaroProgramT<real>& p, int first, std::ostream& out, Values values) {
    // first = 0 gives the same lines as write_pair_lines, and first at or above the node count
    // writes nothing. Example: with 4 nodes and first = 3, the lines are (3,0), (3,1) and (3,2).
    for (int i = first; i < p.numberNodes(); ++i)
        for (int j = 0; j < i; ++j) write_pair_line(p, out, i, j, values);
}

template <class real>
void kept_max_product(const pelvaroProgramT<real>& p, tsv_row& row, int i, int j) {
    row.cell(p.valueOfProbabilityMaximum(i, j));
}

// The lines of row i of the maximum product probabilities file, p*_ij from
// pmax[j]: the floats the kept rows would hold.
template <class real>
void write_max_product_row(const pelvaroProgramT<real>& p, int i, const float* pmax,
                           std::ostream& out) {
    // pmax is indexed by j only and must hold at least i values. Row 0 writes no line, since no j
    // is below 0.
    auto value = [pmax](tsv_row& row, int, int j) { row.cell(pmax[j]); };
    for (int j = 0; j < i; ++j) write_pair_line(p, out, i, j, value);
}

}  // namespace

template <class real>
void write_components(const pelvaroProgramT<real>& p, std::ostream& out) {
    tsv_row(out, tsv_row::tab_between).cell("Node").cell("Component").end();
    for (int i = 0; i < p.numberNodes(); ++i) {
        // Components are shown numbered from 1.
        tsv_row(out, tsv_row::tab_between)
            .cell(p.valueOfLabel(i))
            .cell(p.valueOfComponent(i) + 1)
            .end();
    }
}

template <class real>
void write_links(const pelvaroProgramT<real>& p, std::ostream& out) {
    // No header line: the file is only the pair lines. isAdjacent's result needs an exact cell
    // overload, since any other type, bool included, meets the deleted template and does not
    // compile.
    write_pair_lines(p, out, [&p](tsv_row& row, int i, int j) { row.cell(p.isAdjacent(i, j)); });
}

template <class real>
void write_direct_probabilities(const pelvaroProgramT<real>& p, std::ostream& out) {
    write_pair_lines(p, out,
                     [&p](tsv_row& row, int i, int j) { row.cell(p.valueOfProbability(i, j)); });
}

template <class real>
void write_max_product_probabilities(const pelvaroProgramT<real>& p, std::ostream& out) {
    write_pair_lines(p, out, [&p](tsv_row& row, int i, int j) { kept_max_product(p, row, i, j); });
}

template <class real>
void write_used_links_pc(const pelvaroProgramT<real>& p, std::ostream& out) {
    tsv_row(out, tsv_row::tab_between)
        .cell("node_i")
        .cell("node_j")
        .cell("times_used")
        .cell("sum_p*ij")
        .cell("sum_p*ij_ai_aj")
        .end();
    write_pair_lines(p, out, [&p](tsv_row& row, int i, int j) {
        row.cell(p.valueOfAresta_minPath(i, j))
            .cell(p.valueOfAresta_suma_minPath(i, j))
            .cell(p.valueOfAresta_suma_ponderada_minPath(i, j));
    });
}

template <class real>
void saveresults::ActionSaveCompTXTExecute(pelvaroProgramT<real>* p, std::string name) {
    save_graph_file(p, name, write_components<real>);
}

template <class real>
void saveresults::ActionSaveAdjacenciesExecute(pelvaroProgramT<real>* p, std::string name) {
    save_graph_file(p, name, write_links<real>);
}

template <class real>
void saveresults::ActionSaveProbabilitiesExecute(pelvaroProgramT<real>* p, std::string name) {
    save_graph_file(p, name, write_direct_probabilities<real>);
}

template <class real>
void saveresults::ActionSaveProbMaxExecute(pelvaroProgramT<real>* p, std::string name) {
    save_graph_file(p, name, write_max_product_probabilities<real>);
}

template <class real>
void saveresults::ActionSaveUsedLinksPCExecute(pelvaroProgramT<real>* p, std::string name) {
    save_graph_file(p, name, write_used_links_pc<real>);
}

// Opens nothing; the file is created by the first accepted row.
template <class real>
maxProductFile<real>::maxProductFile(pelvaroProgramT<real>& p, std::string name)
    : p_(p), name_(std::move(name)) {}

// Accepts only i equal to rows_, the next expected row, so a repeated or skipped i is dropped.
// rows_ advances even after the file has failed, so finish never rewrites a row that was already
// offered. Example: after rows 0, 1 and 2, rows_ is 3, and a second call with i = 1 is ignored.
template <class real>
void maxProductFile<real>::row(int i, const float* pmax) {
    if (i != rows_) return;
    // Only row 0 can get here with a null file_, so a run that never offers row 0 leaves file_
    // null.
    if (!file_) file_ = std::make_unique<replacedFile>(name_);
    ++rows_;
    // A file that failed already takes no more text.
    if (lost_ || !file_->ok()) return;
    // Only bad_alloc is caught; it marks the file lost instead of leaving the call.
    try {
        write_max_product_row(p_, i, pmax, file_->out());
    } catch (const std::bad_alloc&) {
        lost_ = true;
    }
}

template <class real>
void maxProductFile<real>::finish() {
    // No row was accepted, so the whole file is written from the program's values through the
    // ordinary action.
    if (!file_) {
        saveresults::ActionSaveProbMaxExecute(&p_, name_);
        return;
    }
    if (!lost_ && file_->ok()) {
        try {
            // Rows rows_..n-1 were never streamed; they are written from the program's values in
            // the same order.
            write_pair_rows(p_, rows_, file_->out(), [this](tsv_row& row, int i, int j) {
                kept_max_product(p_, row, i, j);
            });
        } catch (const std::bad_alloc&) {
            lost_ = true;
        }
    }
    // A stream left bad without a failed write lost text in formatting.
    if (lost_ || file_->out().bad()) file_->values_lost();
    // commit comes after any values_lost mark. Then file_ is released, so a second finish takes
    // the null-file path and writes the whole file anew.
    file_->commit();
    file_.reset();
}

// Both precisions: the float form serves the earlier revision's "-simple" runs.
template void write_components(const pelvaroProgramT<float>& p, std::ostream& out);
template void write_links(const pelvaroProgramT<float>& p, std::ostream& out);
template void write_direct_probabilities(const pelvaroProgramT<float>& p, std::ostream& out);
template void write_max_product_probabilities(const pelvaroProgramT<float>& p, std::ostream& out);
template void write_used_links_pc(const pelvaroProgramT<float>& p, std::ostream& out);
template void saveresults::ActionSaveCompTXTExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveAdjacenciesExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveProbabilitiesExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveProbMaxExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveUsedLinksPCExecute(pelvaroProgramT<float>* p, std::string name);
template void write_components(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_links(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_direct_probabilities(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_max_product_probabilities(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_used_links_pc(const pelvaroProgramT<double>& p, std::ostream& out);
template void saveresults::ActionSaveCompTXTExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveAdjacenciesExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveProbabilitiesExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveProbMaxExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveUsedLinksPCExecute(pelvaroProgramT<double>* p, std::string name);
// The class is instantiated whole, so the constructor, row and finish exist in both precisions.
template class maxProductFile<float>;
template class maxProductFile<double>;
