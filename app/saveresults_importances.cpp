#include <sstream>
#include <string>
#include <vector>

#include "analysis/pelvaroProgram.h"
#include "app/saveresults.h"
#include "app/saveresults_format.h"

namespace {

using selection = bool (pelvaroProgram::*)() const;

// One column of a node row. A null key marks the BC column: the global BC of
// an existing node, the int 0 for a candidate.
struct nodeColumn {
    const char* header;
    const char* key;
    bool variation;
};

struct nodeBlock {
    selection selected;
    std::vector<nodeColumn> columns;
};

// Block order is part of the file: BC sits between H and CCP, and the two
// other betweenness blocks close the line. IIC and PC put their four deltas
// before their four variations.
const std::vector<nodeBlock>& node_blocks() {
    static const std::vector<nodeBlock> blocks = {
        {&pelvaroProgram::solveA, {{"dA", "a", false}, {"varA", "avar", true}}},
        {&pelvaroProgram::solveNL, {{"dNL", "nl", false}, {"varNL", "nlvar", true}}},
        {&pelvaroProgram::solveNC, {{"dNC", "nc", false}, {"varNC", "ncvar", true}}},
        {&pelvaroProgram::solveH, {{"dH", "h", false}, {"varH", "hvar", true}}},
        {&pelvaroProgram::solveBC, {{"BC", nullptr, false}}},
        {&pelvaroProgram::solveCCP, {{"dCCP", "ccp", false}, {"varCCP", "ccpvar", true}}},
        {&pelvaroProgram::solveLCP, {{"dLCP", "lcp", false}, {"varLCP", "lcpvar", true}}},
        {&pelvaroProgram::solveIIC,
         {{"dIIC", "iic", false},
          {"dIICintra", "iicintra", false},
          {"dIICflux", "iicflux", false},
          {"dIICconnector", "iicconnector", false},
          {"varIIC", "iicvar", true},
          {"varIICintra", "iicintravar", true},
          {"varIICflux", "iicfluxvar", true},
          {"varIICconnector", "iicconnectorvar", true}}},
        {&pelvaroProgram::solveF, {{"dF", "f", false}, {"varF", "fvar", true}}},
        {&pelvaroProgram::solveAWF, {{"dAWF", "awf", false}, {"varAWF", "awfvar", true}}},
        {&pelvaroProgram::solvePC,
         {{"dPC", "pc", false},
          {"dPCintra", "pcintra", false},
          {"dPCflux", "pcflux", false},
          {"dPCconnector", "pcconnector", false},
          {"varPC", "pcvar", true},
          {"varPCintra", "pcintravar", true},
          {"varPCflux", "pcfluxvar", true},
          {"varPCconnector", "pcconnectorvar", true}}},
        {&pelvaroProgram::solveBCPC, {{"dBC_PC", "bcpc", false}, {"varBC_PC", "bcpcvar", true}}},
        {&pelvaroProgram::solveBCIIC,
         {{"dBC_IIC", "bciic", false}, {"varBC_IIC", "bciicvar", true}}},
    };
    return blocks;
}

// kind 1: existing node i removed; kind 2: candidate i added.
void write_node_block(const pelvaroProgram& p, const nodeBlock& block, int kind, int i,
                      tsv_row& row) {
    // Each block is guarded on its own: a failure (memory, in practice) drops
    // the block's remaining columns from this row only, and the row goes on
    // with the next block, so such a row is shorter than the header.
    try {
        for (const nodeColumn& c : block.columns) {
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
    }
}

using pairValue = float (pelvaroProgram::*)(int, int) const;

struct linkColumn {
    selection selected;
    const char* header;
    pairValue removal, improvement, change;
};

const linkColumn link_columns[] = {
    {&pelvaroProgram::solveNL, "dNL", &pelvaroProgram::valueOfDeltaConNL,
     &pelvaroProgram::valueOfDeltaConSureNL, &pelvaroProgram::valueOfDeltaConDiffNL},
    {&pelvaroProgram::solveNC, "dNC", &pelvaroProgram::valueOfDeltaConNC,
     &pelvaroProgram::valueOfDeltaConSureNC, &pelvaroProgram::valueOfDeltaConDiffNC},
    {&pelvaroProgram::solveH, "dH", &pelvaroProgram::valueOfDeltaConH,
     &pelvaroProgram::valueOfDeltaConSureH, &pelvaroProgram::valueOfDeltaConDiffH},
    {&pelvaroProgram::solveCCP, "dCCP", &pelvaroProgram::valueOfDeltaConCCP,
     &pelvaroProgram::valueOfDeltaConSureCCP, &pelvaroProgram::valueOfDeltaConDiffCCP},
    {&pelvaroProgram::solveLCP, "dLCP", &pelvaroProgram::valueOfDeltaConLCP,
     &pelvaroProgram::valueOfDeltaConSureLCP, &pelvaroProgram::valueOfDeltaConDiffLCP},
    {&pelvaroProgram::solveIIC, "dIIC", &pelvaroProgram::valueOfDeltaConIIC,
     &pelvaroProgram::valueOfDeltaConSureIIC, &pelvaroProgram::valueOfDeltaConDiffIIC},
    {&pelvaroProgram::solveF, "dF", &pelvaroProgram::valueOfDeltaConF,
     &pelvaroProgram::valueOfDeltaConSureF, &pelvaroProgram::valueOfDeltaConDiffF},
    {&pelvaroProgram::solveAWF, "dAWF", &pelvaroProgram::valueOfDeltaConAWF,
     &pelvaroProgram::valueOfDeltaConSureAWF, &pelvaroProgram::valueOfDeltaConDiffAWF},
    {&pelvaroProgram::solvePC, "dPC", &pelvaroProgram::valueOfDeltaConPC,
     &pelvaroProgram::valueOfDeltaConSurePC, &pelvaroProgram::valueOfDeltaConDiffPC},
};

// The removal file lists the pairs linked in the connection matrix, the change
// file those with a new value; the improvement file lists every pair.
bool pair_listed(const pelvaroProgram& p, linkFile file, int i, int j) {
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

pairValue value_of(const linkColumn& c, linkFile file) {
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

void save_link_file(pelvaroProgram* p, const std::string& name, linkFile file) {
    std::ofstream out;
    if (!open_result_file(out, name, std::ios::out | std::ios::trunc)) return;
    write_link_importances(*p, file, out);
    close_result_file(out, name);
}

}  // namespace

void write_node_importances(const pelvaroProgram& p, std::ostream& out) {
    std::ostringstream rows;
    tsv_row header(out);
    header.cell("Node");
    for (const nodeBlock& b : node_blocks())
        if ((p.*b.selected)())
            for (const nodeColumn& c : b.columns) header.cell(c.header);
    header.end();

    for (int i = 0; i < p.numberNodes(); ++i) {
        tsv_row row(rows);
        row.cell(p.valueOfLabel(i));
        for (const nodeBlock& b : node_blocks())
            if ((p.*b.selected)()) write_node_block(p, b, 1, i, row);
        row.end();
    }
    for (int c = 0; c < p.numberNodesAdd(); ++c) {
        // A failed write leaves the stream failed; the candidate rows start
        // afresh, the existing-node rows have no such reset.
        rows.clear();
        tsv_row row(rows);
        row.cell(p.valueOfLabelAdd(c));
        for (const nodeBlock& b : node_blocks())
            if ((p.*b.selected)()) write_node_block(p, b, 2, c, row);
        row.end();
    }
    out << rows.str();
}

void write_link_importances(const pelvaroProgram& p, linkFile file, std::ostream& out) {
    tsv_row header(out);
    header.cell("Node1").cell("Node2");
    for (const linkColumn& c : link_columns)
        if ((p.*c.selected)()) header.cell(c.header);
    header.end();

    for_each_node_pair(p.numberNodes(), [&](int i, int j) {
        if (!pair_listed(p, file, i, j)) return;
        // Built apart so that a failure inside a row leaves no partial line.
        std::ostringstream line;
        tsv_row row(line);
        row.cell(p.valueOfLabel(i)).cell(p.valueOfLabel(j));
        for (const linkColumn& c : link_columns)
            if ((p.*c.selected)()) row.cell((p.*value_of(c, file))(i, j));
        row.end();
        out << line.str();
    });
}

void saveresults::ActionWriteTXTExecute(pelvaroProgram* p, std::string name) {
    std::ofstream out;
    if (!open_result_file(out, name, std::ios::out | std::ios::trunc)) return;
    write_node_importances(*p, out);
    close_result_file(out, name);
}

void saveresults::ActionSaveTXTResConExecute(pelvaroProgram* p, std::string name) {
    save_link_file(p, name, linkFile::removal);
}

void saveresults::ActionSaveTXTResConSureExecute(pelvaroProgram* p, std::string name) {
    save_link_file(p, name, linkFile::improvement);
}

void saveresults::ActionSaveTXTResConDiffExecute(pelvaroProgram* p, std::string name) {
    save_link_file(p, name, linkFile::change);
}
