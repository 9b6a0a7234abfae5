#pragma once
// Writes the top-writers bulletin, bulletinPath + ".ANS" and + ".ASC",
// from the tally file; progress lines go to the local console.

#include <string>
#include <string_view>

namespace wall {

void makeBulletin();

// One bulletin file, made anew; a failed write ends the program with its
// DOS error.
void writeBulletinFile(std::string_view dosName, const std::string& content);

}  // namespace wall
