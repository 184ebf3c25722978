#pragma once

// Registers the Sound element type and installs the sound, stream, CD and mixer commands
// (classes 2, 3, 5 and 18) in their start state: sounds and music on, load-error boxes shown,
// the music slots closed. Call after InitCommandTable.
void InstallMediaCommands();
