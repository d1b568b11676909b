// The games portal's plain code: link decisions, the page cache's rewrite
// with MD5 image names, the category bar, Base64 and the image loader.
#include "App/MTXInternal.h"
#include "DMG/DMGController.h"
#include "marketing/MTXHarness.h"
#include "marketing/MTXTestServer.h"

namespace {

using mtxtest::MTXTest;
using mtxtest::world;

// Keeps the recorded events whose type begins with "300", in recorded order, with both values
// joined by "|", so one comparison checks the pair: "123|you" is value 123 and value "you".
std::vector<std::pair<std::string, std::string>> portalEvents() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : MTX_CopyRecordedEvents())
    if (e.at("eventType").rfind("300", 0) == 0)
      out.push_back({e.at("eventType"), e.at("eventValue01") + "|" + e.at("eventValue02")});
  return out;
}

class DMGTest : public MTXTest {
protected:
  // Built on first use, so the platform from SetUp is in place before the controller exists; later
  // calls in the same test return the same object with its state. The context "menu" comes back as
  // the second value of the 30005 event.
  mtx::DMGController& portal() {
    if (!m_portal) {
      m_portal = std::make_unique<mtx::DMGController>();
      m_portal->mContext = "menu";
      m_portal->mApplicationSellID = 9042;
      m_portal->connectionType = "W";
    }
    return *m_portal;
  }
  // The controller goes first, while the client it works with is still up; the base class then
  // runs MTX_CleanUp.
  void TearDown() override {
    m_portal.reset();
    MTXTest::TearDown();
  }
  std::unique_ptr<mtx::DMGController> m_portal;
};

TEST_F(DMGTest, ClickedLinksAreRecordedAndOpenOnceAfterThePostOrThreeSeconds) {
  struct Case {
    const char* address;
    const char* type;
    const char* values;
  };
  // The type follows the query: ft=1 gives 30017, a numeric sb gives 30018, and the rest 30002. In
  // the third row ft=0 and sb=abc count for neither, and the malformed parts do not disturb p=5.
  // Without p the first value is empty.
  const Case cases[] = {
      {"http://portal/game?p=123&ft=1&cat=new", "30017", "123|you"},  // the bar's category, not the link's
      {"http://portal/game?p=77&sb=2", "30018", "77|2"},
      {"http://portal/game?p=5&ft=0&=x&junk&sb=abc&p2==", "30002", "5|you"},
      {"http://portal/game", "30002", "|you"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    world().opened.clear();
    EXPECT_FALSE(portal().shouldStartLoad(c.address, 0));
    auto events = portalEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().first, c.type);
    EXPECT_EQ(events.back().second, c.values);
    // pump moves the clock in 0.04 s ticks: 2.9 becomes 73 ticks, 2.92 s, still short of three
    // seconds, and the next 0.2 passes them. It polls only the client, so the portal's own timer
    // is polled by hand.
    pump(2.9);
    portal().pollTimer();
    EXPECT_TRUE(world().opened.empty());
    pump(0.2);
    portal().pollTimer();
    ASSERT_EQ(world().opened.size(), 1u);
    EXPECT_EQ(world().opened[0], c.address);
    portal().onPostEventsDone();  // already opened: nothing more
    EXPECT_EQ(world().opened.size(), 1u);
  }
  // Other navigations load; a numeric fragment is recorded.
  EXPECT_TRUE(portal().shouldStartLoad("http://portal/list#42", 5));
  EXPECT_EQ(portalEvents().back(), (std::pair<std::string, std::string>{"30004", "42|you"}));
  EXPECT_TRUE(portal().shouldStartLoad("http://portal/list#top", 5));
  EXPECT_TRUE(portal().shouldStartLoad("http://portal/list", 3));
  // Without a network a click only records and alerts.
  portal().connectionType = "N";
  // The last case left its address here, which would spoil the check that nothing opens.
  world().opened.clear();
  EXPECT_FALSE(portal().shouldStartLoad("http://portal/game?p=1", 0));
  pump(4);
  portal().pollTimer();
  EXPECT_TRUE(world().opened.empty());
  EXPECT_FALSE(world().alerts.empty());
}

TEST_F(DMGTest, ThePageCacheNamesImagesByTheirDigest) {
  EXPECT_EQ(mtx::dmgMd5(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(mtx::dmgMd5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  const std::string pic = "http://img/pic.png";
  // The background address is found in the HTML itself, while the img address is handed over in
  // the list. The digest is taken of the address as written, with "&amp;", but the loader is given
  // it with a plain "&".
  const std::string html = "<div style=\"background-image:url(" + std::string("http://img/bg.png?a=1&amp;b=2") +
                           ")\"><img src=\"" + pic + "\"><div style=\"background-image:url(local.png)\">";
  ASSERT_TRUE(portal().cachePage(html, {pic, ""}));
  const std::string& cached = mtx::state().cachedHTMLData;
  EXPECT_NE(cached.find("'images/" + mtx::dmgMd5("http://img/bg.png?a=1&amp;b=2") + "'"), std::string::npos) << cached;
  EXPECT_NE(cached.find("src=\"images/" + mtx::dmgMd5(pic) + "\""), std::string::npos) << cached;
  EXPECT_NE(cached.find("url(local.png)"), std::string::npos);
  ASSERT_TRUE(mtx::state().imageLoader);
  EXPECT_TRUE(mtx::state().imageLoader->pending(mtx::dmgMd5(pic)));
  EXPECT_TRUE(mtx::state().imageLoader->pending(mtx::dmgMd5("http://img/bg.png?a=1&amp;b=2")));
  EXPECT_EQ(mtx::state().imageLoader->address(mtx::dmgMd5("http://img/bg.png?a=1&amp;b=2")), "http://img/bg.png?a=1&b=2");
  // A page reporting a server error is not kept.
  mtx::state().cachedHTMLData.clear();
  EXPECT_FALSE(portal().cachePage("<h1>HTTP ERROR 500</h1>", {}));
  EXPECT_TRUE(mtx::state().cachedHTMLData.empty());
  EXPECT_FALSE(world().alerts.empty());
  // HTML without any marker is kept as it is.
  EXPECT_TRUE(portal().cachePage("<p>plain</p>", {}));
  EXPECT_EQ(mtx::state().cachedHTMLData, "<p>plain</p>");
}

TEST_F(DMGTest, TheCategoryBarChangesCategoryOnlyOnANewButton) {
  // 130 / 64 truncates to 2, the third button, and 140 gives 2 again. 320 / 64 is 5, beyond the
  // bar. For -4 truncation would give 0, the first button, so a negative point has to be refused
  // before the division.
  portal().receiveTouchPoint(130);  // 64-point buttons: the third is "hot"
  EXPECT_EQ(portal().category(), "hot");
  EXPECT_NE(portal().lastPageAddress().find("&cat=hot"), std::string::npos);
  EXPECT_EQ(portalEvents().back(), (std::pair<std::string, std::string>{"30005", "hot|menu"}));
  const size_t n = portalEvents().size();
  portal().receiveTouchPoint(140);  // "hot" again: only redrawn
  portal().receiveTouchPoint(320);  // past the last button
  portal().receiveTouchPoint(-4);
  EXPECT_EQ(portalEvents().size(), n);
  EXPECT_EQ(portal().category(), "hot");
}

TEST_F(DMGTest, Base64DropsAnUnpaddedLastGroup) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  // "aGVsbG8" splits into "aGVs", which gives "hel", and "bG8", which lacks its "=" and is
  // dropped. Characters outside the alphabet are skipped before grouping, so "aG k\n=" reads as
  // "aGk=".
  const Case cases[] = {{"aGVsbG8=", "hello"}, {"aGVsbG8", "hel"}, {"aGk=", "hi"}, {"aG k\n=", "hi"},
                        {"", ""},              {"aGVsbA==", "hell"}, {"****", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto out = mtx::base64Decode(c.text);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
  }
}

TEST_F(DMGTest, TheImageLoaderDropsAnImageAtItsEighthFailureInARow) {
  int fails = 0;
  MTXTestServer server([&](const MTXTestServer::Request& r) {
    MTXTestServer::Reply reply;
    if (r.target == "/bad.png") {
      ++fails;
      reply.status = 404;
    }
    // The 404 reply carries a body too, so the missing file A shows that the status decides, not
    // an empty download.
    reply.body = r.target == "/empty.png" ? "" : "PNGDATA";
    return reply;
  });
  mtx::DMGImageLoader loader;
  loader.addImage(server.address() + "/bad.png", "A");
  loader.addImage(server.address() + "/good.png", "B");
  loader.addImage(server.address() + "/empty.png", "C");
  // The loader advances only inside run(); the sleep gives the server time to answer, and the
  // bound turns a stalled loader into a failed check instead of a hang.
  for (int i = 0; i < 4000 && !loader.imgLoadingFinished(); ++i) {
    loader.run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(loader.imgLoadingFinished());
  EXPECT_EQ(fails, 8);
  EXPECT_FALSE(std::filesystem::exists(m_dir + "tmp/images/A"));
  EXPECT_TRUE(std::filesystem::exists(m_dir + "tmp/images/B"));
  EXPECT_FALSE(std::filesystem::exists(m_dir + "tmp/images/C"));  // an empty download writes nothing
  // An address that cannot start fails at once and the loader goes on.
  mtx::DMGImageLoader other;
  other.addImage("ftp://nowhere/x.png", "D");
  // No reply has to be awaited here, so the rounds need no sleep.
  for (int i = 0; i < 20 && !other.imgLoadingFinished(); ++i) other.run();
  EXPECT_TRUE(other.imgLoadingFinished());
}

}  // namespace
