/*
 * Checks LoadResString against the string table it reads from: a known id, an id without text
 * giving an empty string, eleven calls whose results are checked only after all of them are made,
 * and two threads reading at once. Expected asks the table directly, so every comparison follows
 * whatever the table holds.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <thread>

#include "res/string_table.h"

namespace {

std::string Expected(unsigned id) {
    const char* text = FindStringTableText(id);
    return text ? text : "";
}

// The first `count` ids that hold a text, then ids without one to make up the count.
std::vector<unsigned> IdsWithText(size_t count) {
    std::vector<unsigned> ids;
    for (unsigned id = 0; id < 5000 && ids.size() < count; ++id) {
        if (FindStringTableText(id) != nullptr) {
            ids.push_back(id);
        }
    }
    // Ids from 100000 up are not probed, but Expected still gives whatever text they hold, so the
    // comparisons stay valid either way.
    for (unsigned id = 100000; ids.size() < count; ++id) {
        ids.push_back(id);
    }
    return ids;
}

unsigned IdWithoutText() {
    unsigned id = 60000;
    while (FindStringTableText(id) != nullptr) {
        ++id;
    }
    return id;
}

TEST(LoadResStringTest, KnownIdAndIdWithoutText) {
    EXPECT_EQ(LoadResString(116), "Ostrel");
    EXPECT_EQ(LoadResString(IdWithoutText()), "");
}

TEST(LoadResStringTest, ElevenCallsKeepEachText) {
    const std::vector<unsigned> ids = IdsWithText(11);
    std::vector<std::string> texts;
    for (unsigned id : ids) {
        texts.push_back(LoadResString(id));
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(texts[i], Expected(ids[i])) << ids[i];
    }
    // The ring slot of the first call has been reused; its text has not changed.
    EXPECT_EQ(texts[0], Expected(ids[0]));
}

TEST(LoadResStringTest, TwoThreadsEachGetTheirOwnText) {
    const unsigned idA = 116;
    // idB is the first id with text that is not idA.
    const unsigned idB = IdsWithText(2)[0] == idA ? IdsWithText(2)[1] : IdsWithText(2)[0];
    const unsigned idC = IdWithoutText();
    auto reader = [](unsigned first, unsigned second, int* wrong) {
        const std::string a = Expected(first), b = Expected(second);
        for (int i = 0; i < 20000; ++i) {
            if (LoadResString(first) != a || LoadResString(second) != b) {
                ++*wrong;
            }
        }
    };
    int wrongA = 0, wrongB = 0;
    // Each thread alternates its two ids and counts mismatches in its own counter; idA is read by
    // both threads at once, and idC gives the empty string.
    std::thread ui(reader, idA, idC, &wrongA);
    std::thread mstp(reader, idB, idA, &wrongB);
    ui.join();
    mstp.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

}  // namespace
