#pragma once
// Each returns the process exit code; argv holds the arguments after the
// sub-command's name.
int PackPcxMain(int argc, char** argv);
int PackSprMain(int argc, char** argv);
int PackActMain(int argc, char** argv);
int PackWavMain(int argc, char** argv);
int PackSndMain(int argc, char** argv);
int PackFntMain(int argc, char** argv);
int PackMidMain(int argc, char** argv);
int PackXmMain(int argc, char** argv);
