#pragma once

namespace lifespan {
// The `lifespan` command line: plays, runs headless, drives scripts, checks scenes.
int runCli(int argc, char** argv);
}  // namespace lifespan
