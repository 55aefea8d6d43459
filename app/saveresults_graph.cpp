#include <ostream>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"

namespace {

template <class real>
using rowWriter = void (*)(const pelvaroProgramT<real>&, std::ostream&);

template <class real>
void save_graph_file(pelvaroProgramT<real>* p, const std::string& name, rowWriter<real> write) {
    write_result_file(name, [p, write](std::ostream& out) {
        write(*p, out);
        return true;
    });
}

// One line per pair, identifiers first, value always asked as (i, j). Lines
// go straight into out: a file that fails midway is never put in place.
template <class real, class Values>
void write_pair_lines(const pelvaroProgramT<real>& p, std::ostream& out, Values values) {
    for_each_node_pair(p.numberNodes(), [&](int i, int j) {
        tsv_row row(out, tsv_row::tab_between);
        row.cell(p.valueOfLabel(i)).cell(p.valueOfLabel(j));
        values(row, i, j);
        row.end();
    });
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
    write_pair_lines(p, out, [&p](tsv_row& row, int i, int j) { row.cell(p.isAdjacent(i, j)); });
}

template <class real>
void write_direct_probabilities(const pelvaroProgramT<real>& p, std::ostream& out) {
    write_pair_lines(p, out,
                     [&p](tsv_row& row, int i, int j) { row.cell(p.valueOfProbability(i, j)); });
}

template <class real>
void write_max_product_probabilities(const pelvaroProgramT<real>& p, std::ostream& out) {
    write_pair_lines(
        p, out, [&p](tsv_row& row, int i, int j) { row.cell(p.valueOfProbabilityMaximum(i, j)); });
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
