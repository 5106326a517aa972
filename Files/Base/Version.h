// The runner's version, as the start-up banner and the debug menu show it.
#pragma once

constexpr int kRunnerVersionMajor = 99999;
constexpr int kRunnerVersionMinor = 99998;
constexpr int kRunnerVersionBuild = 1657;
constexpr int kRunnerVersionRevision = 40001;
