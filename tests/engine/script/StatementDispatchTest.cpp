// The dispatch of the interpreter's own command classes follows their statement lists.
#include <gtest/gtest.h>

#include "tests/engine/script/ScriptTestFixture.h"

namespace {

class StatementDispatchTest : public ScriptTest,
                              public ::testing::WithParamInterface<spt::CommandClass> {};

TEST_P(StatementDispatchTest, OpcodesWithoutAHandlerAnswerUnhandled) {
  // Most of the class's 256 opcodes name no statement.
  EXPECT_GT(ExpectUnhandledWithoutAHandler(GetParam()), 128);
}

INSTANTIATE_TEST_SUITE_P(InterpreterClasses, StatementDispatchTest,
                         ::testing::Values(spt::CommandClass::Global, spt::CommandClass::Function));

}  // namespace
