// Object serialisation through data files: multi-class loads, binary round
// trips, conversions of stored values, configuration filtering, the settings
// pass and the file helpers' error paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SerialClasses.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/META.h"
#include "platform/serial/gvObjSerial.h"

using namespace gvtest;

namespace {

// Deep equality of two objects: class, name, every value, children in order.
bool objectsEqual(objSerial* a, objSerial* b, std::string* why) {
  // Must come first: the loop below reads both objects through the value table of a's class, which
  // fits b only when the classes are the same.
  if (a->getClass() != b->getClass()) {
    *why = std::string("class ") + a->getClass()->getName();
    return false;
  }
  const Class* cls = a->getClass();
  for (int i = 0; i < cls->getValueCount(); ++i) {
    const ClassValue* cv = cls->getValueTable()[i].value;
    // A result of 0 means equal; the mask has every bit set.
    if (cv->compare(a, b, ~0u) != 0) {
      *why = std::string("value ") + cv->getName() + " of " + cls->getName();
      return false;
    }
  }
  objNode* na = hxCast<objNode>(static_cast<Object*>(a));
  objNode* nb = hxCast<objNode>(static_cast<Object*>(b));
  // Objects that are not nodes have no name or children to compare, so equal values are enough for
  // them.
  if (!na || !nb) return true;
  if (strcmp(na->getName(), nb->getName()) != 0) {
    *why = std::string("name ") + na->getName();
    return false;
  }
  objNode* ca = na->getChildren();
  objNode* cb = nb->getChildren();
  // Walks both child lists in step and stops at the end of the shorter one. The recursion leaves
  // the innermost difference in why.
  for (; ca && cb; ca = ca->getNext(), cb = cb->getNext())
    if (!objectsEqual(ca, cb, why)) return false;
  // A pointer that is still set here means that one list is longer, for example three children
  // against two.
  if (ca || cb) {
    *why = std::string("children of ") + na->getName();
    return false;
  }
  return true;
}

// The hooks are plain function pointers and can't carry state, so their answers live at file
// scope. SetUp resets them, or one test's choice would reach the next.
int s_config = -1;
int currentConfig() { return s_config; }
const char* s_settingsPath = nullptr;
const char* settingsFile() { return s_settingsPath; }

class objSerialTest : public GvTest {
protected:
  // Installs the serialiser and both hooks before each test, with no configuration (-1) and no
  // settings file (null) chosen.
  void SetUp() override {
    GvTest::SetUp();
    gvObjSerial::install();
    s_config = -1;
    s_settingsPath = nullptr;
    gvObjSerial::setConfigurationFunc(&currentConfig);
    gvObjSerial::setSettingsFileFunc(&settingsFile);
  }
  // Takes the hooks out before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    gvObjSerial::setConfigurationFunc(nullptr);
    gvObjSerial::setSettingsFileFunc(nullptr);
    GvTest::TearDown();
  }

  // Loads every root object of a text held in memory.
  static bool loadAll(LinkedList<objSerial*, 0>& out, const std::string& text) {
    // load takes a writable buffer, so it gets a copy. The copy is gone on return, and tests that
    // read strings afterwards rely on the objects not pointing into it.
    std::string copy = text;
    // The extra byte passes the string's ending zero as part of the buffer.
    return objSerial::load(&out, reinterpret_cast<unsigned char*>(copy.data()), copy.size() + 1);
  }
  static void destroyAll(LinkedList<objSerial*, 0>& list) {
    // The list holds pointers only, so resetting it would leak the objects. The nodes stay valid
    // while the objects go, which lets the loop still call next().
    for (auto* n = list.getHead(); n; n = n->next()) n->value()->destroy();
    list.reset();
  }
  static objSerial* at(LinkedList<objSerial*, 0>& list, int i) {
    // Steps i nodes from the head, so 0 gives the first object; an index past the end gives null.
    auto* n = list.getHead();
    while (n && i-- > 0) n = n->next();
    return n ? n->value() : nullptr;
  }
};

// Two root objects, the first with nested children. Several values sit at the edge of their type:
// 123456789012 needs 64 bits, 200 and 60000 don't fit the signed types of the same width, and Tag
// is longer than its buffer.
const char* kLayout =
    "serRoot Main\n"
    "{\n"
    "  Count = 7;\n"
    "  Scale = 2.5;\n"
    "  Big = 123456789012i64;\n"
    "  Title = \"Hello\";\n"
    "  Tag = \"abcdefghij\";\n"
    "  Caption = T( \"Caption\" );\n"
    "  List = [4, 5, 6];\n"
    "  File = ~data/x.gvf;\n"
    "  Any = [1.5, 2.5];\n"
    "  serLeaf One { I8 = -3; U8 = 200; U16 = 60000; Visible = true; Id = deadbeef-0000-1111-2222-333344445555; On = true; }\n"
    "  serPanel P\n"
    "  {\n"
    "    Volume = 9; Plain = 2;\n"
    "    serLeaf Inner { U8 = 1; }\n"
    "  }\n"
    "}\n"
    "serLeaf Second { U8 = 4; }\n";

TEST_F(objSerialTest, MultiClassTextLoadsAndSurvivesBinaryRoundTrip) {
  LinkedList<objSerial*, 0> list;
  ASSERT_TRUE(loadAll(list, kLayout));
  ASSERT_EQ(list.getCount(), 2u);
  serRoot* root = hxCast<serRoot>(static_cast<Object*>(at(list, 0)));
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getName(), "Main");
  EXPECT_EQ(root->m_count, 7);
  EXPECT_EQ(root->m_scale, 2.5f);
  EXPECT_EQ(root->m_big, 123456789012LL);
  EXPECT_STREQ(root->m_title, "Hello");
  // Seven of the ten characters remain, which makes eight bytes with the ending zero.
  EXPECT_STREQ(root->m_tag, "abcdefg");  // cut to the buffer
  ASSERT_NE(root->m_caption, nullptr);
  EXPECT_EQ(root->m_caption[0], u'C');
  EXPECT_EQ(root->m_list[2], 6);
  EXPECT_STREQ(File::getFilename(root->m_file), "data/x.gvf");
  // m_any has taken its type from the text, where the list holds numbers with a fraction.
  EXPECT_EQ(root->m_any.getType(), VAL_FLOAT32);
  // Finds One, a direct child, and not Inner, which lies a level deeper under P.
  serLeaf* one = root->findChild<serLeaf>();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_i8, -3);
  EXPECT_EQ(one->m_u8, 200);
  EXPECT_EQ(one->m_u16, 60000);
  // Visible = true arrives as the bit 0x4 of m_flags. Comparing the whole word also shows that no
  // other bit was set.
  EXPECT_EQ(one->m_flags, 0x4u);
  EXPECT_TRUE(one->m_on);
  EXPECT_STREQ(one->m_id.text, "deadbeef-0000-1111-2222-333344445555");
  serPanel* panel = root->findChild<serPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->m_volume, 9);
  ASSERT_NE(panel->findChild<serLeaf>(), nullptr);
  EXPECT_STREQ(panel->findChild<serLeaf>()->getName(), "Inner");

  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(objSerial::save(&list, binary, &data, &size, MEM_TEMP));
    if (binary) {
      // 15 is the length of the marker without its ending zero.
      ASSERT_EQ(memcmp(data, "HX_GVF_BIN_0001", 15), 0);
    }
    LinkedList<objSerial*, 0> back;
    // The size goes from save to load unchanged in both forms; nothing is added for an ending zero
    // as loadAll does.
    ASSERT_TRUE(objSerial::load(&back, data, size));
    // Freed before the comparison, so the loaded objects must own whatever they show below. The
    // heap has to be the one given to save.
    MemoryManager::Free(MEM_TEMP, data);
    ASSERT_EQ(back.getCount(), 2u);
    std::string why;
    EXPECT_TRUE(objectsEqual(at(list, 0), at(back, 0), &why)) << why;
    EXPECT_TRUE(objectsEqual(at(list, 1), at(back, 1), &why)) << why;
    destroyAll(back);
  }
  destroyAll(list);
}

// Writes a fresh object through the three save steps in order, then loads a text that names only
// some of the values.
TEST_F(objSerialTest, ValuesAtDefaultAreNotWrittenAndAbsentValuesKeepContents) {
  serRoot root;
  gvFileIter w(GV_WRITE);
  ASSERT_TRUE(root._preSaveObject(&w, &root, false));
  EXPECT_EQ(root._saveObject(&w, &root, false), 0);
  ASSERT_TRUE(root._postSaveObject(&w, &root, false));
  ASSERT_EQ(w.getChild(), GV_WRITE);
  // The group is still written under its class name, but holds nothing, because a new serRoot has
  // every value at its default.
  EXPECT_EQ(countValues(w.getGroup()), 0);
  EXPECT_STREQ(w.getGroupType(), "serRoot");

  LogCapture log;
  LinkedList<objSerial*, 0> list;
  ASSERT_TRUE(loadAll(list, "serRoot { Count = \"text\"; Scale = 4; Level = 2; }\n"));
  serRoot* r = hxCast<serRoot>(static_cast<Object*>(at(list, 0)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_count, 3);        // incompatible: the registered default
  EXPECT_EQ(r->m_scale, 4.0f);     // an integer read into a float
  // The text says 2 and the member holds 20, which a plain store could not give.
  EXPECT_EQ(r->m_level, 20u);      // through the set function
  EXPECT_EQ(r->m_setCalls, 1);
  EXPECT_EQ(r->m_list[1], 2);      // absent: unchanged
  EXPECT_TRUE(log.contains("Value 'Count' type / count are incompatible."));
  destroyAll(list);
}

TEST_F(objSerialTest, ConfigMetaFiltersObjects) {
  const char* text =
      "serRoot Top\n{\n"
      "  serLeaf A { CONFIG_META { Configs = [true, false, false, false, false, false]; } }\n"
      "  serPanel B { CONFIG_META { Configs = [false, true, false, false, false, false]; } }\n"
      "  serPanel C { CONFIG_META { } }\n"
      "  serPanel D { }\n"
      "}\n";
  struct Case {
    int config;
    const char* kept;  // names of the kept children, in order
  };
  // The configuration is an index into Configs. With 0 the list of A holds true and that of B
  // false; with 5 both hold false. C has a CONFIG_META without a list and is dropped for each
  // index tried, while D has none and is always kept. With -1 nothing is filtered.
  const Case cases[] = {{-1, "ABCD"}, {0, "AD"}, {1, "BD"}, {5, "D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    s_config = c.config;
    LinkedList<objSerial*, 0> list;
    ASSERT_TRUE(loadAll(list, text));
    objNode* top = hxCast<objNode>(static_cast<Object*>(at(list, 0)));
    ASSERT_NE(top, nullptr);
    std::string kept;
    for (objNode* n = top->getChildren(); n; n = n->getNext()) kept += n->getName();
    EXPECT_EQ(kept, c.kept);
    // A kept tree keeps its CONFIG_META child; a leaf cannot hold one.
    if (c.config == 1) {
      // A is dropped in configuration 1, which makes B the first child.
      objNode* b = top->getChildren();
      EXPECT_NE(b->findChild<CONFIG_META>(), nullptr);
    }
    destroyAll(list);
  }
}

TEST_F(objSerialTest, FileHelpersAndTheirErrors) {
  gvFileFactory factory;
  writeFile("panel.gvf", "serPanel P { Volume = 3; }\n");
  writeFile("tree.gvf", "objNamedTree T { }\n");
  writeFile("empty.gvf", "// nothing\nx = 1;\n");
  writeFile("unknown.gvf", "NoSuchClass Z { }\n");
  const HX_FILE_REF panelFile = File::registerFilename("panel.gvf", true);
  const HX_FILE_REF treeFile = File::registerFilename("tree.gvf", true);

  EXPECT_EQ(objSerial::getRootClass(panelFile), &serPanel::s_typeInfo);
  LogCapture log;
  // The file does hold a value, but a value outside a group is not an object.
  EXPECT_EQ(objSerial::getRootClass(File::registerFilename("empty.gvf", true)), nullptr);
  EXPECT_TRUE(log.contains("File contains no objects."));
  EXPECT_EQ(objSerial::getRootClass(File::registerFilename("unknown.gvf", true)), nullptr);
  EXPECT_TRUE(log.contains("File contains object of unknown class"));
  EXPECT_EQ(objSerial::getRootClass(File::registerFilename("absent.gvf", true)), nullptr);

  // A derived object loads from its base class's file; the opposite is refused.
  serPanel panel;
  EXPECT_TRUE(panel.load(treeFile));
  // Loading into an existing object also takes over the name from the file.
  EXPECT_STREQ(panel.getName(), "T");
  objNamedTree tree;
  log.clear();
  EXPECT_FALSE(tree.load(panelFile));
  EXPECT_TRUE(log.contains("expected class"));
  // The refused load has not touched the object: its name is still empty.
  EXPECT_STREQ(tree.getName(), "");

  // The class passed in is the least that is accepted, not the class that is made. The file names
  // serPanel, which derives from objNamedTree, so a serPanel comes back and the cast below holds.
  objSerial* made = objSerial::_load(panelFile, &objNamedTree::s_typeInfo);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<serPanel*>(made)->m_volume, 3);
  made->destroy();
  // The file's objNamedTree is not a serPanel, so the result is null.
  EXPECT_EQ(objSerial::_load(treeFile, &serPanel::s_typeInfo), nullptr);

  LinkedList<objSerial*, 0> list;
  unsigned char junk[] = "serPanel { Volume = 1; }\nNoSuchClass { }\n";
  EXPECT_FALSE(objSerial::load(&list, junk, sizeof(junk)));
  EXPECT_EQ(list.getCount(), 1u);  // loaded before the failure
  // A failed load does not take back what it has already put in the list; the caller still has to
  // destroy it.
  for (auto* n = list.getHead(); n; n = n->next()) n->value()->destroy();
}

TEST_F(objSerialTest, SettingsPassKeepsOnlyGroupsWithSettings) {
  s_settingsPath = "settings.gvf";
  gvFileFactory factory;
  serRoot* app = new serRoot;
  app->_setName("App");
  serPanel* audio = new serPanel;
  audio->_setName("Audio");
  audio->m_volume = 9;
  audio->m_plain = 2;
  serLeaf* leaf = new serLeaf;
  leaf->_setName("Leaf");
  leaf->m_u8 = 5;
  // Only app is destroyed at the end of the test; audio and leaf are left to it as its children.
  ASSERT_TRUE(app->_addChild(audio, nullptr));
  ASSERT_TRUE(app->_addChild(leaf, nullptr));

  ASSERT_TRUE(app->saveSettings());
  const std::string saved = readFile("settings.gvf");
  EXPECT_NE(saved.find("serRoot App"), std::string::npos) << saved;
  EXPECT_NE(saved.find("serPanel Audio"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Volume = 9;"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Plain"), std::string::npos) << saved;   // not a setting
  EXPECT_EQ(saved.find("serLeaf"), std::string::npos) << saved; // nothing to keep
  EXPECT_EQ(saved.find("Count"), std::string::npos) << saved;

  // The settings come back into an existing tree; other values stay.
  audio->m_volume = 1;
  // Differs from the 2 held at the time of the save, so a load that touched this value would show.
  audio->m_plain = 7;
  // Loading from the child alone finds its group inside that of App.
  EXPECT_TRUE(audio->loadSettings());
  EXPECT_EQ(audio->m_volume, 9);
  EXPECT_EQ(audio->m_plain, 7);
  // Changed again so that the 9 expected below can come only from the load that starts at the
  // root.
  audio->m_volume = 2;
  EXPECT_TRUE(app->loadSettings());
  EXPECT_EQ(audio->m_volume, 9);

  // A changed setting saved from the child alone updates its group in place.
  audio->m_volume = 4;
  ASSERT_TRUE(audio->saveSettings());
  // Neither the 4 just saved nor the earlier 9, so the check below proves that the file was read
  // and holds the new value.
  audio->m_volume = 0;
  EXPECT_TRUE(audio->loadSettings());
  EXPECT_EQ(audio->m_volume, 4);

  // A settings file that exists but cannot be read is never overwritten.
  s_settingsPath = "broken.gvf";
  writeFile("broken.gvf", "serRoot App { = = }\n");
  {
    LogCapture quiet;
    // The first failure must not leave a state behind in which the next call takes the file as
    // empty and writes over it.
    EXPECT_FALSE(app->saveSettings());
    EXPECT_FALSE(app->saveSettings());  // the second attempt reads it again
  }
  EXPECT_EQ(readFile("broken.gvf"), "serRoot App { = = }\n");

  s_settingsPath = nullptr;
  EXPECT_TRUE(app->saveSettings());  // no settings file: nothing to do
  app->destroy();
}

TEST_F(objSerialTest, BadInputFailsCleanly) {
  LogCapture log;
  LinkedList<objSerial*, 0> list;
  // A leaf refuses children: the load fails with a message.
  EXPECT_FALSE(loadAll(list, "serLeaf A { serLeaf B { } }\n"));
  EXPECT_TRUE(log.contains("refused a child")) << log.text();
  // The outer A is not handed out either, so there is nothing to destroy here.
  EXPECT_EQ(list.getCount(), 0u);
  // Unknown classes and classes that are not nodes are skipped.
  ASSERT_TRUE(loadAll(list, "serRoot R { Nope { } serPlain P { X = 1; } serLeaf L { } }\n"));
  objNode* r = hxCast<objNode>(static_cast<Object*>(at(list, 0)));
  ASSERT_NE(r, nullptr);
  // A null class counts children of every type, so 1 means that only L was added.
  EXPECT_EQ(r->getChildCount(nullptr, false), 1);
  destroyAll(list);
  // A truncated binary image.
  ASSERT_TRUE(loadAll(list, kLayout));
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ASSERT_TRUE(objSerial::save(&list, true, &data, &size, MEM_TEMP));
  destroyAll(list);
  log.clear();
  // The list was emptied above, so the count of 0 checked below belongs to this load alone.
  EXPECT_FALSE(objSerial::load(&list, data, size / 2));
  EXPECT_TRUE(log.contains("Failed to load from buffer.")) << log.text();
  EXPECT_EQ(list.getCount(), 0u);

  // Mutated texts and images: whatever loads must load without faults.
  std::string text = kLayout;
  // Copied with an explicit size, because a binary image can contain zero bytes, and copied before
  // the buffer is freed.
  std::string image(reinterpret_cast<char*>(data), size);
  MemoryManager::Free(MEM_TEMP, data);
  // A fixed seed gives the same edits on every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  // The unsigned arithmetic wraps at 32 bits, which is well defined and part of how the sequence
  // is made.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Mostly characters with a meaning in the text form, plus a control byte and one that is never
  // valid in UTF-8. Users subtract 1 from the size to leave out the ending zero.
  const char kBytes[] = "{}[]=;,\"~-.0159aZ_: \n\x01\xFF";
  for (int round = 0; round < 600; ++round) {
    // Odd rounds change the image and even ones the text, 300 of each. Edits go to a copy, so they
    // don't add up over the rounds.
    std::string* src = (round & 1) ? &image : &text;
    std::string m = *src;
    const int edits = 1 + static_cast<int>(next() % 4);
    // The test for an empty string keeps the modulo below from dividing by zero after erasures.
    for (int e = 0; e < edits && !m.empty(); ++e) {
      const size_t at = next() % m.size();
      switch (next() % 3) {
        case 0: m[at] = kBytes[next() % (sizeof(kBytes) - 1)]; break;
        // Removes one to eight bytes; near the end, erase stops at the end of the string.
        case 1: m.erase(at, 1 + next() % 8); break;
        default: m.insert(at, 1, kBytes[next() % (sizeof(kBytes) - 1)]); break;
      }
    }
    // Text is passed with an ending zero, as in loadAll; an image is passed exactly as it is.
    if (!(round & 1)) m.push_back('\0');
    LinkedList<objSerial*, 0> out;
    objSerial::load(&out, reinterpret_cast<unsigned char*>(m.data()), m.size());
    // The result of load is ignored, since either outcome is fine, but objects from a partial load
    // still have to be destroyed.
    destroyAll(out);
  }
}

TEST_F(objSerialTest, CopyAndDuplicateFollowTheValueTable) {
  serRoot a;
  a._setName("A");
  a.m_count = 11;
  a.m_list[0] = 9;
  serLeaf* plain = new serLeaf;
  plain->_setName("Plain");
  plain->m_u8 = 7;
  serLeaf* transient = new serLeaf;
  // No combination of flags below copies this child, so it never adds to the expected counts.
  transient->setKind(NODE_KIND_TRANSIENT);
  serLeaf* style = new serLeaf;
  style->setKind(NODE_KIND_STYLE);
  ASSERT_TRUE(a._addChild(plain, nullptr));
  ASSERT_TRUE(a._addChild(transient, nullptr));
  ASSERT_TRUE(a._addChild(style, &a));  // style copies stay in front

  struct Case {
    unsigned flags;
    int children;
    const char* name;
  };
  // Of the three children, COPY_CHILDREN alone brings only Plain, and COPY_STYLE_CHILDREN adds the
  // style one. With COPY_KEEP_NAME the duplicate stays with its own empty name and does not take
  // A.
  const Case cases[] = {{0, 0, "A"}, {COPY_CHILDREN, 1, "A"}, {COPY_CHILDREN | COPY_STYLE_CHILDREN, 2, "A"},
                        {COPY_CHILDREN | COPY_KEEP_NAME, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    objSerial* d = a._duplicate(&serRoot::s_typeInfo, &serRoot::s_typeInfo, c.flags);
    ASSERT_NE(d, nullptr);
    serRoot* r = static_cast<serRoot*>(d);
    EXPECT_EQ(r->m_count, 11);
    EXPECT_EQ(r->m_list[0], 9);
    EXPECT_STREQ(r->getName(), c.name);
    EXPECT_EQ(r->getChildCount(nullptr, false), c.children);
    serLeaf* copied = r->findChild<serLeaf>();
    // Only checked for a single copy; with two, findChild could return the style leaf, which has
    // other values.
    if (c.children == 1) {
      ASSERT_NE(copied, nullptr);
      EXPECT_STREQ(copied->getName(), (c.flags & COPY_KEEP_NAME) ? "" : "Plain");  // flags reach the children
      EXPECT_EQ(copied->m_u8, 7);
    }
    d->destroy();
  }
  EXPECT_EQ(a.getValue<int>(serRoot::s_typeInfo.getValue("Count")), 11);
  // a is on the stack, but its children came from new and are released here.
  a.destroyChildren();
}

TEST(uuidTest, ConverterComparesAndCopies) {
  const cvtUUID& cvt = uuid::cvt_UUID;
  uuid a = uuid::zero, b;
  // b starts without a value, so it has to be filled before it is compared.
  cvt.copy(&b, &a);
  EXPECT_EQ(cvt.compare(&a, &b), 0);
  b.text[5] = '1';
  EXPECT_NE(cvt.compare(&a, &b), 0);
  // A null second operand is allowed and makes the first one the greater.
  EXPECT_EQ(cvt.compare(&a, nullptr), 1);
  // The text is not checked for the form of a UUID; only its length is limited, as the next read
  // shows.
  EXPECT_TRUE(cvt.read(&b, reinterpret_cast<const unsigned char*>("short")));
  EXPECT_STREQ(b.text, "short");
  EXPECT_TRUE(cvt.read(&b, reinterpret_cast<const unsigned char*>("0123456789012345678901234567890123456789")));
  // 36 of the 40 characters are kept, the length of a UUID in text form.
  EXPECT_EQ(strlen(b.text), 36u);
  b.text[0] = static_cast<char>(0xE9);
  unsigned char* out = nullptr;
  ASSERT_TRUE(cvt.write(MEM_TEMP, &out, &b));
  // The stored byte 0xE9 is written as UTF-8 in two bytes, 0xC3 0xA9, so 36 characters become 37
  // bytes.
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[1], 0xA9);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(out)), 37u);
  MemoryManager::Free(MEM_TEMP, out);
}

}  // namespace
