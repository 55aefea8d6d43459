#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/dataArg.h"

// One run, or a threshold sweep of runs (from multiMin in multiStep steps
// while below multiMax, then once at multiMax). d is this call's own copy.
// Precondition: a sweep passed the command-line checks (it ends, within
// sweep_run_limit runs).
void executa(dataArg d);

// The sweep of executa with run in place of execution; run gets each run's
// record (thresholds and prefixed names set). False when the sweep was
// refused before its first run, its runs sharing file names (reported on the
// standard output, the invocation marked as failed).
bool run_each_threshold(const dataArg& d, const std::function<void(dataArg)>& run);

// One run: console capture, analysis stages, events file, result files and
// end-time lines. Catches everything ("error23"), so it always returns.
void execution(dataArg d);

// Lists the working directory's entries whose names begin with the node and
// connection patterns (d.nodeFile, d.conFile). Returns 0, or -1 when the
// directory cannot be read (both lists then stay empty).
int comprovaFitxers(std::vector<std::string>& nodes, std::vector<std::string>& cons, dataArg d);

// The "-*" mode: pairs node and connection files by the part of their names
// after the patterns and runs executa once per pair, with that part appended
// to the user's prefix. Changes d's files and prefix for each pair.
void run_multi_pair(dataArg& d);

// The duration of a successful run as its parts: " 1 days 1 hours 1 minutes 1"
// (every part led by a blank, the seconds always present).
std::string duration_parts(double elapsed_seconds);
