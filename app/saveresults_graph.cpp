#include <sstream>
#include <string>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"

namespace {

using rowWriter = void (*)(const pelvaroProgram&, std::ostream&);

void save_graph_file(pelvaroProgram* p, const std::string& name, rowWriter write) {
    std::ofstream file;
    if (!open_result_file(file, name, std::ios::out | std::ios::trunc)) return;
    write(*p, file);
    close_result_file(file, name);
}

// One line per pair, identifiers first, value always asked as (i, j); each
// line is built apart and written at once.
template <class Values>
void write_pair_lines(const pelvaroProgram& p, std::ostream& out, Values values) {
    for_each_node_pair(p.numberNodes(), [&](int i, int j) {
        std::ostringstream line;
        tsv_row row(line, tsv_row::tab_between);
        row.cell(p.valueOfLabel(i)).cell(p.valueOfLabel(j));
        values(row, i, j);
        row.end();
        out << line.str();
    });
}

}  // namespace

void write_components(const pelvaroProgram& p, std::ostream& out) {
    tsv_row(out, tsv_row::tab_between).cell("Node").cell("Component").end();
    for (int i = 0; i < p.numberNodes(); ++i) {
        std::ostringstream line;
        // Components are shown numbered from 1.
        tsv_row(line, tsv_row::tab_between)
            .cell(p.valueOfLabel(i))
            .cell(p.valueOfComponent(i) + 1)
            .end();
        out << line.str();
    }
}

void write_links(const pelvaroProgram& p, std::ostream& out) {
    write_pair_lines(p, out, [&p](tsv_row& row, int i, int j) { row.cell(p.isAdjacent(i, j)); });
}

void write_direct_probabilities(const pelvaroProgram& p, std::ostream& out) {
    write_pair_lines(p, out,
                     [&p](tsv_row& row, int i, int j) { row.cell(p.valueOfProbability(i, j)); });
}

void write_max_product_probabilities(const pelvaroProgram& p, std::ostream& out) {
    write_pair_lines(
        p, out, [&p](tsv_row& row, int i, int j) { row.cell(p.valueOfProbabilityMaximum(i, j)); });
}

void write_used_links_pc(const pelvaroProgram& p, std::ostream& out) {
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

void saveresults::ActionSaveCompTXTExecute(pelvaroProgram* p, std::string name) {
    save_graph_file(p, name, write_components);
}

void saveresults::ActionSaveAdjacenciesExecute(pelvaroProgram* p, std::string name) {
    save_graph_file(p, name, write_links);
}

void saveresults::ActionSaveProbabilitiesExecute(pelvaroProgram* p, std::string name) {
    save_graph_file(p, name, write_direct_probabilities);
}

void saveresults::ActionSaveProbMaxExecute(pelvaroProgram* p, std::string name) {
    save_graph_file(p, name, write_max_product_probabilities);
}

void saveresults::ActionSaveUsedLinksPCExecute(pelvaroProgram* p, std::string name) {
    save_graph_file(p, name, write_used_links_pc);
}
