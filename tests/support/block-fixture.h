// A fixture for expression and parameter-block tests: a compile context, a
// lone fixture player (no match around it), the warnings ring, and
// definition text parsed as one group.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/p-make.h"

struct TxtFile;

class BlockFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // body as the lines of one group, made current; closed at TearDown.
  TxtFile* Group(const std::string& body);
  // Every warning line written since the last call, joined with '\n'.
  std::string TakeWarnings();

  CompileContext ctx{};
  PlayerRec player{};

 private:
  TxtFile* txt_ = nullptr;
};
