#pragma once

// The earlier revision of the program (the macOS build) shares every source
// with the current one; the few behaviours in which it differs test these
// flags with `if constexpr`, so both forms always compile and each stays in
// one place. The build sets VELMORA_MACOS_REVISION for the earlier revision.
namespace revision {

#if defined(VELMORA_MACOS_REVISION) && VELMORA_MACOS_REVISION
constexpr bool macos = true;
#else
constexpr bool macos = false;
#endif

// Option set: "-add", "-double", "-simple", "-noout"; no "-nodetypes",
// "-linkcentralityPC", "-screenout", no command string.
constexpr bool earlier_options = macos;
// Run output goes straight to the standard output, which "-noout" reopens on
// the events file; nothing is captured.
constexpr bool direct_output = macos;
// Node types are 1 and 0 only: every existing node is evaluated.
constexpr bool no_excluded_nodes = macos;
// Identifiers are read as floats and fractional ones are reported.
constexpr bool float_identifiers = macos;
// No global intra/direct/step parts, no link-use counters.
constexpr bool no_global_parts = macos;
// The PC search prints its progress for every landscape, scenarios too.
constexpr bool pc_progress_everywhere = macos;
// A failed reservation always ends the run with a message text, never a
// labelled report.
constexpr bool reservation_texts_only = macos;

}  // namespace revision
