// The balance report (--simulate N --skill A,B,..): N autoplayed matches at each
// skill, each in its own process with its own seed and data folder, J at a time;
// a CSV of every match and every point, and a report as text and as an SVG chart.
// The matches' seeds run on from --seed, so the same N, skills and seed give the
// same files whatever the number of processes.
#pragma once

#include <string>

#include "app/options.h"

namespace app {

// The exit code: 0 when every match was played and the report written.
// With --shard I/K it plays only its slice and writes it (shard.jsonl and the
// slice's CSVs) to --out.
int RunSimulation(const Options& opt, const std::string& version);
// --merge DIR..: the report of the matches in a set of shard folders, the same
// files one process would have written; 2 when they overlap or miss matches.
int MergeShards(const Options& opt);

}  // namespace app
