#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a rank computes from, as hashes every rank compares with rank 0's
// before any work: the words of its command line after the program's name
// (the program's path may differ from machine to machine, and only rank 0
// prints it), its environment settings that change what it computes or
// writes, and the bytes of every input file it reads. Ranks that differ in
// any of them would put scenarios computed from other inputs into one result.
struct digestPart {
    enum kind : unsigned char { commandLine = 0, environment = 1, file = 2 };
    kind what = commandLine;
    std::string name;  // of the setting or the file; empty for the command line
    std::uint64_t hash = 0;
};
using inputDigest = std::vector<digestPart>;

// Whether an environment setting changes what a rank computes or writes:
// every VELMORA_ setting (the test hooks among them) except the thread count,
// which only changes how fast a rank goes. Nothing else the program reads
// from its environment changes a value, a name or a text: it never leaves
// the "C" locale, and only rank 0 prints the time of day.
bool setting_changes_results(const std::string& name);

// The process's environment as "NAME=value" entries.
std::vector<std::string> environment_entries();

// The digest of a rank: the command line's words, the settings among the
// "NAME=value" entries that change results, in name order, and the files in
// the order given.
inputDigest input_digest(const std::vector<std::string>& words,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& files);

// A hash of a file's bytes, read once in large blocks. A FIFO, a device or
// a terminal is not read (it could not be read again to load it): it is
// hashed as such, and so is a file that cannot be opened or read.
std::uint64_t file_hash(const std::string& name);

// The digest as bytes to send to rank 0, and back. A damaged text gives an
// empty digest, which differs from every rank's.
std::string serialize(const inputDigest& digest);
inputDigest deserialize(const std::string& bytes);

// The line rank 0 prints when a rank's digest differs from its own: the
// first such rank with its host and the first thing it differs in (the
// command line, then the environment settings, then the files), or an empty
// string when all agree. Digests and hosts in rank order.
std::string digest_mismatch_line(const std::vector<inputDigest>& digests,
                                 const std::vector<std::string>& hosts);
