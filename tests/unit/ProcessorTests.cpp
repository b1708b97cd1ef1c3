/*
 * Checks that a freshly constructed processor reports the expected display name.
 */
#include "processor/LiveMasterProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, ReportsItsName)
{
    LiveMasterProcessor processor;
    EXPECT_EQ (processor.getName(), "ORVEN Stage Strip");
}
