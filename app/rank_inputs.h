#pragma once

#include <string>
#include <vector>

#include "app/dataArg.h"
#include "ranks/rankJob.h"

// Whether every rank of the job starts from the same command line (`words`,
// the program's name first), environment settings and input files as rank
// 0; always true for a job of one rank, which reads nothing here. The files
// are those the run will read, only when it will run (`runs`): the node and
// connection files, or in the "-*" mode every file of every pair. Rank 0
// prints the line that names a rank that differs.
bool ranks_start_alike(rankJob& job, const std::vector<std::string>& words, const dataArg& d,
                       bool runs);
