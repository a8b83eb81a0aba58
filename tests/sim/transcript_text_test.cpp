/*
 * Compares the text FormatTranscript builds from hand-made results: the outcome, the bytes of each
 * direction joined, then one timed line per event.
 */
#include "sim/transcript_text.h"

#include <gtest/gtest.h>

namespace torvadex::sim {
namespace {

// The chunks received at 12 and 13 join to 1B 25 41 in the summary but keep separate rx lines; the
// hang-up shows only its time.
TEST(TranscriptTextTest, ListsTheResultAllBytesAndEachChunkWithItsTime) {
  RunResult result;
  result.succeeded = true;
  result.transcript.events = {
      {12, LineEventKind::kReceived, {0x1B, 0x25}},
      {13, LineEventKind::kReceived, {0x41}},
      {40, LineEventKind::kSent, {0xAA}},
      {41, LineEventKind::kHangUp, {}},
  };
  EXPECT_EQ(FormatTranscript(result),
            "result ok\n"
            "received 1B 25 41\n"
            "sent AA\n"
            "rx 12 1B 25\n"
            "rx 13 41\n"
            "tx 40 AA\n"
            "hangup 41\n");
}

// The reason line appears only on failure, and no space follows "received" or "sent" when there
// are no bytes.
TEST(TranscriptTextTest, FailedRunGivesItsReasonAndEmptyLinesForNoBytes) {
  const RunResult result{.succeeded = false, .reason = "step 1 (expect, line 1): 0 of 1 bytes", .transcript = {}};
  EXPECT_EQ(FormatTranscript(result),
            "result failed\n"
            "reason step 1 (expect, line 1): 0 of 1 bytes\n"
            "received\n"
            "sent\n");
}

}  // namespace
}  // namespace torvadex::sim
