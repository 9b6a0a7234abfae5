#pragma once
// The start-up check: reads KORVALI.CTL into the settings, creates missing
// data files and looks for the custom screen, before the caller sees
// anything. Ends the program (exit code 0) when the control file is
// missing or a data file can be neither opened nor created.

namespace wall {

void checkFiles();

}  // namespace wall
