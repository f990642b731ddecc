// Test helpers for timeline event lists: a builder for small timelines and a checker of every
// invariant of the two chains, for any test of the model to call after an operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "model/timeline_event.h"

// The event list of a new timeline with one track per letter of trackTypes ("VXVA"): list head,
// track heads 1..n, track ends n..1, list end; the list end and track ends at `duration`.
TimelineEvent* MakeTestTimeline(std::string_view trackTypes, std::int32_t duration = 1200000,
                                std::int16_t timeBase = 30);
// A clip start and its clip end on track `trackNumber`, placed as the store's insert positions
// say; returns the clip start (or nullptr when the track does not exist).
TimelineEvent* AddTestClip(TimelineEvent* list, int trackNumber, std::int32_t start, std::int32_t end,
                           const char* path = "/media/clip.avi");

// Checks both chains of a list:
//   time chain: list head first, then the track heads 1..n, the clip starts, the track ends n..1
//   and the list end, back links matching, no clip end; consecutive clip starts in time order,
//   where starts within 17 ms of each other are ordered by track number;
//   track chains: the list head's holds the list head and the list end; each track's runs from
//   its head through pairs of clip start and clip end (start not after end, pairs in time order)
//   to its end, back links matching, every event carrying the track's type and number; a clip
//   end is in no time chain; every clip start is in exactly one track chain and the time chain;
//   every track end and the list end lie at the same time.
testing::AssertionResult CheckEventChains(const TimelineEvent* list);

// The two lists hold the same events in the same order with everything they own alike: the
// values of every event, its media header, envelopes, effect chain (ids, names, parameters), texts,
// intermediate-movie record and first and last frame pictures by content. What the view keeps
// in a clip (its rectangle, cached bitmaps and whole-in-window word) is not compared.
testing::AssertionResult ExpectSameEventList(const TimelineEvent* a, const TimelineEvent* b);
// No event, header, envelope point, effect node or parameter, text block, movie record or picture
// of one list is also one of the other's.
testing::AssertionResult ExpectNoSharedData(const TimelineEvent* a, const TimelineEvent* b);
