// Tags with their updated and unique marks, and the library's string helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "audx_metadata.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_string.h"

namespace {

using AUDX::Metadata;

// The destructor releases the list even when a failed ASSERT leaves the test early.
struct Tags {
  Metadata* m = Metadata::create();
  ~Tags() { m->release(); }
};

TEST(AudxMetadata, AUniqueTagIsReplacedInPlaceAndTextKeepsItsTerminator) {
  Tags t;
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_SHOUTCAST, "TITLE", "first", 5, AUDX_TAGDATATYPE_STRING, true), AUDX_OK);
  AUDX_TAG tag{};
  ASSERT_EQ(t.m->getTag("TITLE", 0, &tag), AUDX_OK);
  EXPECT_TRUE(tag.updated);
  // Five bytes were given and six are stored: the added terminator counts in datalen.
  EXPECT_EQ(tag.datalen, 6u);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "first");
  // The address is kept to show below that adding an equal value leaves the stored data where it
  // is.
  void* stored = tag.data;

  // The same text again: marked updated, not reallocated.
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_SHOUTCAST, "TITLE", "first", 5, AUDX_TAGDATATYPE_STRING, true), AUDX_OK);
  int all = 0, updated = 0;
  t.m->getNumTags(&all, &updated);
  EXPECT_EQ(all, 1);
  // Fetching the tag cleared its mark, so this 1 comes from the second add, although the text did
  // not change.
  EXPECT_EQ(updated, 1);
  ASSERT_EQ(t.m->getTag("TITLE", 0, &tag), AUDX_OK);
  EXPECT_EQ(tag.data, stored);

  // A new value of another length, given without its zero: the stored text is
  // still terminated, so a reader stops at its end.
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_SHOUTCAST, "TITLE", "a longer title", 14, AUDX_TAGDATATYPE_STRING, true), AUDX_OK);
  ASSERT_EQ(t.m->getTag("TITLE", 0, &tag), AUDX_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "a longer title");
  EXPECT_EQ(tag.datalen, 15u);
  // 16-bit text gets two zero bytes.
  const char16_t wide[] = {u'h', u'i'};
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_ICECAST, "W", wide, 4, AUDX_TAGDATATYPE_STRING_UTF16, true), AUDX_OK);
  // The value shrinks from "hi" to "h": 2 bytes of text and 2 of terminator make 4, and the second
  // unit must read 0, not the old 'i'.
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_ICECAST, "W", wide, 2, AUDX_TAGDATATYPE_STRING_UTF16, true), AUDX_OK);
  ASSERT_EQ(t.m->getTag("W", 0, &tag), AUDX_OK);
  EXPECT_EQ(tag.datalen, 4u);
  EXPECT_EQ(static_cast<const char16_t*>(tag.data)[1], 0);

  // A binary value given the same bytes is not reallocated either.
  const unsigned char bytes[] = {1, 2, 3};
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_USER, "BIN", bytes, 3, AUDX_TAGDATATYPE_BINARY, true), AUDX_OK);
  ASSERT_EQ(t.m->getTag("BIN", 0, &tag), AUDX_OK);
  stored = tag.data;
  ASSERT_EQ(t.m->addTag(AUDX_TAGTYPE_USER, "BIN", bytes, 3, AUDX_TAGDATATYPE_BINARY, true), AUDX_OK);
  ASSERT_EQ(t.m->getTag("BIN", 0, &tag), AUDX_OK);
  EXPECT_EQ(tag.data, stored);
  // Binary data gets no terminator, so the length stays at 3.
  EXPECT_EQ(tag.datalen, 3u);
}

TEST(AudxMetadata, UpdatedTagsAreFetchedOnceAndListsMerge) {
  Tags t;
  // With the last argument false, a second "A" is added beside the first, and the index given to
  // getTag chooses between tags of the same name.
  t.m->addTag(AUDX_TAGTYPE_USER, "A", "1", 1, AUDX_TAGDATATYPE_STRING, false);
  t.m->addTag(AUDX_TAGTYPE_USER, "B", "2", 1, AUDX_TAGDATATYPE_STRING, false);
  t.m->addTag(AUDX_TAGTYPE_USER, "A", "3", 1, AUDX_TAGDATATYPE_STRING, false);
  AUDX_TAG tag{};
  ASSERT_EQ(t.m->getTag("A", 1, &tag), AUDX_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "3");
  int all = 0, updated = 0;
  t.m->getNumTags(&all, &updated);
  EXPECT_EQ(all, 3);
  // Three tags were added and one has been fetched by name, which cleared its mark.
  EXPECT_EQ(updated, 2);
  // Without a name the index runs over the whole list, so 2 is the last of three tags and 3 is
  // past the end.
  EXPECT_EQ(t.m->getTag(nullptr, 2, &tag), AUDX_OK);
  EXPECT_EQ(t.m->getTag(nullptr, 3, &tag), AUDX_ERR_TAGNOTFOUND);
  // Index -1: the first updated tag, once.
  ASSERT_EQ(t.m->getTag(nullptr, -1, &tag), AUDX_OK);
  EXPECT_STREQ(tag.name, "A");
  // The call before cleared the mark on the first "A", so the search now stops at "B". The second
  // "A" was already fetched by name, which leaves nothing for a third call.
  ASSERT_EQ(t.m->getTag(nullptr, -1, &tag), AUDX_OK);
  EXPECT_STREQ(tag.name, "B");
  EXPECT_EQ(t.m->getTag(nullptr, -1, &tag), AUDX_ERR_TAGNOTFOUND);

  Tags other;
  other.m->addTag(AUDX_TAGTYPE_SHOUTCAST, "B", "new", 3, AUDX_TAGDATATYPE_STRING, true);
  other.m->addTag(AUDX_TAGTYPE_SHOUTCAST, "C", "c", 1, AUDX_TAGDATATYPE_STRING, false);
  // The unique "B" replaces the one here and "C" is new, so 3 tags become 4. The tags move over,
  // which leaves the other list empty.
  ASSERT_EQ(t.m->add(other.m), AUDX_OK);
  other.m->getNumTags(&all, nullptr);
  EXPECT_EQ(all, 0);
  t.m->getNumTags(&all, &updated);
  EXPECT_EQ(all, 4);
  ASSERT_EQ(t.m->getTag("B", 0, &tag), AUDX_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "new");
  EXPECT_EQ(tag.datalen, 4u);
}

TEST(AudxString, HelpersFollowTheirOwnRules) {
  char buf[16];
  // Filling the buffer first makes a byte that the copy does not write recognisable as 'x'.
  std::memset(buf, 'x', sizeof buf);
  AUDX_strncpy(buf, "abc", 2);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 'b');
  EXPECT_EQ(buf[2], 'x');  // no zero after n bytes
  std::strcpy(buf, "xy");
  // The count limits what is appended, not the length of the result: two of the three characters
  // are added, and then a zero.
  AUDX_strncat(buf, "abc", 2);
  EXPECT_STREQ(buf, "xyab");
  AUDX_strncat(buf, "abc", 0);
  EXPECT_STREQ(buf, "xyab");
  EXPECT_STREQ(AUDX_strupr(buf), "XYAB");
  EXPECT_EQ(AUDX_stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(AUDX_strcmp("a", "b"), 0);
  EXPECT_EQ(AUDX_strncmp("abcd", "abce", 3), 0);
  EXPECT_EQ(AUDX_strnicmp("ABcd", "abCE", 3), 0);
  const char* s = "haystack";
  EXPECT_EQ(AUDX_strstr(s, ""), s);
  EXPECT_EQ(AUDX_strstr(s, "st"), s + 3);
  EXPECT_EQ(AUDX_strstr(s, "needle"), nullptr);
  char white[] = " \t\n\rx";
  // Space, tab and newline are skipped, but a carriage return is not and ends the run.
  EXPECT_EQ(*AUDX_eatwhite(white), '\r');
  char overlap[] = "abcdef";
  // The ranges overlap with the target ahead of the source. A plain forward copy would read bytes
  // it had already overwritten and give "ababab".
  AUDX_memmove(overlap + 2, overlap, 4);
  EXPECT_STREQ(overlap, "ababcd");
  // 0x100 is not zero as a 16-bit unit, so the length is 3, but its low byte is zero, so the
  // narrowed text ends after "a".
  short wide[] = {'a', 0x100, 'c', 0};
  EXPECT_EQ(AUDX_strlenW(wide), 3);
  EXPECT_STREQ(AUDX_wtoa(wide), "a");
  EXPECT_EQ(AUDX_wtoa(nullptr), nullptr);
  short w1[] = {'A', 'b', 0}, w2[] = {'a', 'B', 0};
  // The limit of 5 is beyond both strings, so the comparison has to stop at their terminators.
  EXPECT_EQ(AUDX_strnicmpW(w1, w2, 5), 0);
  char* dup = AUDX_strdup("copy");
  EXPECT_STREQ(dup, "copy");
  // The copy is the caller's to release, through the library's own free.
  AUDX_Memory_Free(dup);
}

}  // namespace
