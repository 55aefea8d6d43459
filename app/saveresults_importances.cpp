#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"
#include "base/reports.h"

namespace {

template <class real>
using selection = bool (pelvaroProgramT<real>::*)() const;

// One column of a node row. A null key marks the BC column: the global BC of
// an existing node, the int 0 for a candidate.
struct nodeColumn {
    const char* header;
    const char* key;
    bool variation;
};

template <class real>
struct nodeBlock {
    selection<real> selected;
    std::vector<nodeColumn> columns;
};

// Block order is part of the file: BC sits between H and CCP, and the two
// other betweenness blocks close the line. IIC and PC put their four deltas
// before their four variations.
template <class real>
const std::vector<nodeBlock<real>>& node_blocks() {
    using P = pelvaroProgramT<real>;
    static const std::vector<nodeBlock<real>> blocks = {
        {&P::solveA, {{"dA", "a", false}, {"varA", "avar", true}}},
        {&P::solveNL, {{"dNL", "nl", false}, {"varNL", "nlvar", true}}},
        {&P::solveNC, {{"dNC", "nc", false}, {"varNC", "ncvar", true}}},
        {&P::solveH, {{"dH", "h", false}, {"varH", "hvar", true}}},
        {&P::solveBC, {{"BC", nullptr, false}}},
        {&P::solveCCP, {{"dCCP", "ccp", false}, {"varCCP", "ccpvar", true}}},
        {&P::solveLCP, {{"dLCP", "lcp", false}, {"varLCP", "lcpvar", true}}},
        {&P::solveIIC,
         {{"dIIC", "iic", false},
          {"dIICintra", "iicintra", false},
          {"dIICflux", "iicflux", false},
          {"dIICconnector", "iicconnector", false},
          {"varIIC", "iicvar", true},
          {"varIICintra", "iicintravar", true},
          {"varIICflux", "iicfluxvar", true},
          {"varIICconnector", "iicconnectorvar", true}}},
        {&P::solveF, {{"dF", "f", false}, {"varF", "fvar", true}}},
        {&P::solveAWF, {{"dAWF", "awf", false}, {"varAWF", "awfvar", true}}},
        {&P::solvePC,
         {{"dPC", "pc", false},
          {"dPCintra", "pcintra", false},
          {"dPCflux", "pcflux", false},
          {"dPCconnector", "pcconnector", false},
          {"varPC", "pcvar", true},
          {"varPCintra", "pcintravar", true},
          {"varPCflux", "pcfluxvar", true},
          {"varPCconnector", "pcconnectorvar", true}}},
        {&P::solveBCPC, {{"dBC_PC", "bcpc", false}, {"varBC_PC", "bcpcvar", true}}},
        {&P::solveBCIIC,
         {{"dBC_IIC", "bciic", false}, {"varBC_IIC", "bciicvar", true}}},
    };
    return blocks;
}

// Test hook: every value of a node row fails as if memory ran out.
const char* const kNodeValuesHook = "saveresults_nodeValues";

// kind 1: existing node i removed; kind 2: candidate i added. Returns false
// when the block lost values.
template <class real>
bool write_node_block(const pelvaroProgramT<real>& p, const nodeBlock<real>& block, int kind, int i,
                      tsv_row& row) {
    // Each block is guarded on its own: a failure (memory, in practice) drops
    // the block's remaining columns from this row only, and the row goes on
    // with the next block, so such a row is shorter than the header.
    try {
        for (const nodeColumn& c : block.columns) {
            if (pvr::reservation_must_fail(kNodeValuesHook)) throw std::bad_alloc();
            if (c.key == nullptr) {
                if (kind == 1)
                    row.cell(p.valueOfBC(i));
                else
                    row.cell(0);
                continue;
            }
            std::string key = c.key;
            row.cell(c.variation ? p.valueOfVar(kind, key, i) : p.valueOfDelta(kind, key, i));
        }
    } catch (...) {
        return false;
    }
    return true;
}

template <class real>
using pairValue = float (pelvaroProgramT<real>::*)(int, int) const;

template <class real>
struct linkColumn {
    selection<real> selected;
    const char* header;
    pairValue<real> removal, improvement, change;
};

template <class real, class P = pelvaroProgramT<real>>
const linkColumn<real> link_columns[] = {
    {&P::solveNL, "dNL", &P::valueOfDeltaConNL,
     &P::valueOfDeltaConSureNL, &P::valueOfDeltaConDiffNL},
    {&P::solveNC, "dNC", &P::valueOfDeltaConNC,
     &P::valueOfDeltaConSureNC, &P::valueOfDeltaConDiffNC},
    {&P::solveH, "dH", &P::valueOfDeltaConH,
     &P::valueOfDeltaConSureH, &P::valueOfDeltaConDiffH},
    {&P::solveCCP, "dCCP", &P::valueOfDeltaConCCP,
     &P::valueOfDeltaConSureCCP, &P::valueOfDeltaConDiffCCP},
    {&P::solveLCP, "dLCP", &P::valueOfDeltaConLCP,
     &P::valueOfDeltaConSureLCP, &P::valueOfDeltaConDiffLCP},
    {&P::solveIIC, "dIIC", &P::valueOfDeltaConIIC,
     &P::valueOfDeltaConSureIIC, &P::valueOfDeltaConDiffIIC},
    {&P::solveF, "dF", &P::valueOfDeltaConF,
     &P::valueOfDeltaConSureF, &P::valueOfDeltaConDiffF},
    {&P::solveAWF, "dAWF", &P::valueOfDeltaConAWF,
     &P::valueOfDeltaConSureAWF, &P::valueOfDeltaConDiffAWF},
    {&P::solvePC, "dPC", &P::valueOfDeltaConPC,
     &P::valueOfDeltaConSurePC, &P::valueOfDeltaConDiffPC},
};

// The removal file lists the pairs linked in the connection matrix, the change
// file those with a new value; the improvement file lists every pair.
template <class real>
bool pair_listed(const pelvaroProgramT<real>& p, linkFile file, int i, int j) {
    switch (file) {
        case linkFile::removal:
            return p.inicialitzada_aresta_connexions(i, j);
        case linkFile::change:
            return p.inicialitzada_aresta_connexionsDiff(i, j);
        case linkFile::improvement:
            break;
    }
    return true;
}

template <class real>
pairValue<real> value_of(const linkColumn<real>& c, linkFile file) {
    switch (file) {
        case linkFile::removal:
            return c.removal;
        case linkFile::change:
            return c.change;
        case linkFile::improvement:
            break;
    }
    return c.improvement;
}

template <class real>
void save_link_file(pelvaroProgramT<real>* p, const std::string& name, linkFile file) {
    write_result_file(name, [&](std::ostream& out) {
        write_link_importances(*p, file, out);
        return true;
    });
}

}  // namespace

template <class real>
bool write_node_importances(const pelvaroProgramT<real>& p, std::ostream& out) {
    tsv_row header(out);
    header.cell("Node");
    for (const nodeBlock<real>& b : node_blocks<real>())
        if ((p.*b.selected)())
            for (const nodeColumn& c : b.columns) header.cell(c.header);
    header.end();

    // Rows go straight into out. A block that fails ends the file: its
    // values would be missing from the row, and such a file is not written.
    auto rows = [&](int count, int kind, int (pelvaroProgramT<real>::*label)(int) const) {
        for (int i = 0; i < count; ++i) {
            tsv_row row(out);
            row.cell((p.*label)(i));
            for (const nodeBlock<real>& b : node_blocks<real>())
                if ((p.*b.selected)() && !write_node_block(p, b, kind, i, row)) return false;
            row.end();
        }
        return true;
    };
    return rows(p.numberNodes(), 1, &pelvaroProgramT<real>::valueOfLabel) &&
           rows(p.numberNodesAdd(), 2, &pelvaroProgramT<real>::valueOfLabelAdd);
}

template <class real>
void write_link_importances(const pelvaroProgramT<real>& p, linkFile file, std::ostream& out) {
    tsv_row header(out);
    header.cell("Node1").cell("Node2");
    for (const linkColumn<real>& c : link_columns<real>)
        if ((p.*c.selected)()) header.cell(c.header);
    header.end();

    for_each_node_pair(p.numberNodes(), [&](int i, int j) {
        if (!pair_listed(p, file, i, j)) return;
        tsv_row row(out);
        row.cell(p.valueOfLabel(i)).cell(p.valueOfLabel(j));
        for (const linkColumn<real>& c : link_columns<real>)
            if ((p.*c.selected)()) row.cell((p.*value_of(c, file))(i, j));
        row.end();
    });
}

template <class real>
void saveresults::ActionWriteTXTExecute(pelvaroProgramT<real>* p, std::string name) {
    write_result_file(name, [p](std::ostream& out) { return write_node_importances(*p, out); });
}

template <class real>
void saveresults::ActionSaveTXTResConExecute(pelvaroProgramT<real>* p, std::string name) {
    save_link_file(p, name, linkFile::removal);
}

template <class real>
void saveresults::ActionSaveTXTResConSureExecute(pelvaroProgramT<real>* p, std::string name) {
    save_link_file(p, name, linkFile::improvement);
}

template <class real>
void saveresults::ActionSaveTXTResConDiffExecute(pelvaroProgramT<real>* p, std::string name) {
    save_link_file(p, name, linkFile::change);
}

// Both precisions: the float form serves the earlier revision's "-simple" runs.
template bool write_node_importances(const pelvaroProgramT<float>& p, std::ostream& out);
template void write_link_importances(const pelvaroProgramT<float>& p, linkFile file, std::ostream& out);
template void saveresults::ActionWriteTXTExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveTXTResConExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveTXTResConSureExecute(pelvaroProgramT<float>* p, std::string name);
template void saveresults::ActionSaveTXTResConDiffExecute(pelvaroProgramT<float>* p, std::string name);
template bool write_node_importances(const pelvaroProgramT<double>& p, std::ostream& out);
template void write_link_importances(const pelvaroProgramT<double>& p, linkFile file, std::ostream& out);
template void saveresults::ActionWriteTXTExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveTXTResConExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveTXTResConSureExecute(pelvaroProgramT<double>* p, std::string name);
template void saveresults::ActionSaveTXTResConDiffExecute(pelvaroProgramT<double>* p, std::string name);
