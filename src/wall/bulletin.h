#pragma once
// Writes the top-writers bulletin, bulletinPath + ".ANS" and + ".ASC",
// from the tally file; progress lines go to the local console.

namespace wall {

void makeBulletin();

}  // namespace wall
