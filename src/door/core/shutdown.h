#pragma once
// The door's exit handler: writes the drop file back, drains and closes the
// caller's port, restores the DOS open mode, the video mode and the text
// attribute. startDoor hooks it into the exit chain.

namespace door::core {

void shutdownDoor();

}  // namespace door::core
