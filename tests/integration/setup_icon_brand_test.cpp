// brand and fetch against an https site on loopback that trusts a throwaway
// certificate; the shipped program trusts the system's authorities only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "setup/icon/brand.hpp"
#include "setup/icon/ico.hpp"
#include "setup/icon/site_fetch.hpp"
#include "setup_icon_images.hpp"
#include "setup_icon_tls_site.hpp"
#include "support/jpeg_fixtures.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace tw::setup {
namespace {

namespace fs = std::filesystem;
using test::makeIco;
using test::makePng;
using test::readFile;
using test::SiteReply;
using test::TlsSite;
using test::writeFile;
using Targets = std::vector<std::string>;

// The length is passed because the data holds zero bytes: built from the pointer alone, the string
// would end at the first of them, after seven characters.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
    43);
const std::string kSvg =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\">"
    "<rect width=\"1\" height=\"1\"/></svg>\n";

// With the default type, icons are served as plain binary data. The tests that expect such a reply
// to be accepted thereby show that brand() goes by the bytes and does not need an image content
// type.
SiteReply ok(std::string body, std::string type = "application/octet-stream") {
    return SiteReply{200, std::move(type), std::move(body), ""};
}
SiteReply page(const std::string& head) {
    return ok("<!doctype html><html><head>" + head + "</head><body>hi</body></html>", "text/html");
}
// The target goes into the Location header as given, so a caller can pass a path, which the client
// has to resolve, or a full address on another server.
SiteReply redirect(const std::string& to) {
    return SiteReply{302, "", "", "Location: " + to + "\r\n"};
}

// A site answering from a fixed table; everything else is 404.
class Site {
  public:
    // The handler reads routes_ through this, on behalf of tls_. So routes_ has to be declared
    // before tls_: the table then exists before the server can answer and is destroyed only after
    // the server is gone.
    explicit Site(std::map<std::string, SiteReply> routes)
        : routes_(std::move(routes)), tls_([this](const std::string& target) {
              auto it = routes_.find(target);
              return it != routes_.end() ? it->second : SiteReply{404, "text/plain", "no", ""};
          }) {}
    // Returns a fresh config on each call, so a test can put back one shipped setting, the
    // authorities or the address rule, and leave the other relaxed. That way a refusal can be
    // traced to the one setting that changed.
    SetupConfig config() const {
        SetupConfig c{"", tls_.base() + "/", TlsSite::caFile()};
        c.siteAllow = test::loopbackOrPublic;
        return c;
    }
    std::string url(const std::string& path) const { return tls_.base() + path; }
    Targets targets() const { return tls_.targets(); }
    int connections() const { return tls_.connections(); }

  private:
    std::map<std::string, SiteReply> routes_;
    TlsSite tls_;
};

// The site client as shipped but trusting the test sites' certificate and
// letting loopback through.
SiteOptions onLoopback() {
    SiteOptions o{TlsSite::caFile()};
    o.allow = test::loopbackOrPublic;
    return o;
}

// The marker lets a comparison fail with a readable "<absent>" when the file was not written,
// instead of trying to read a file that is not there.
std::string fileOr(const fs::path& p, const char* absent = "<absent>") {
    return fs::exists(p) ? readFile(p) : absent;
}

// Returns only the permission bits, without the file type. The struct starts zeroed and the result
// of stat is not checked, so a missing file gives 0 and fails a comparison with 0644.
unsigned mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The page lists the apple icon first, so page order alone would pick it. The request list proves
// that the kind of link decides: /apple.png is not even asked for once the shortcut icon is good.
// The .ico bytes are stored unchanged.
TEST(Brand, TheShortcutIconComesBeforeTheAppleIcon) {
    const std::string ico = makeIco({16, 32});
    Site site({{"/", page(R"(<link rel="apple-touch-icon" href="/apple.png">
                              <link rel="shortcut icon" href="/favicon-32.ico">)")},
               {"/apple.png", ok(makePng(180, 180, 1))},
               {"/favicon-32.ico", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), ico);
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/favicon-32.ico"));
    EXPECT_EQ(site.targets(), (Targets{"/", "/favicon-32.ico"}));
    EXPECT_EQ(mode(dir.path() / "brand.ico"), 0644u);
    EXPECT_EQ(mode(dir.path() / "brand-source.txt"), 0644u);
    EXPECT_FALSE(fs::exists(dir.path() / "brand.svg"));
}

// The kept icon differs in size from the one the site offers, so an overwrite would show in the
// bytes. The second half reuses the directory: with brand.ico unreadable as an icon, the same call
// goes to the site and replaces both files.
TEST(Brand, AValidExistingIconMakesNoRequest) {
    Site site(
        {{"/", page(R"(<link rel="icon" href="/new.ico">)")}, {"/new.ico", ok(makeIco({16}))}});
    test::TempDir dir;
    const std::string old = makeIco({24});
    writeFile(dir.path() / "brand.ico", old);
    writeFile(dir.path() / "brand-source.txt", "https://earlier.example/icon.ico");
    EXPECT_TRUE(brand(site.config(), dir.path()));
    // Counts connections rather than requests, so even a dial without a request would fail the
    // test.
    EXPECT_EQ(site.connections(), 0);
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), old);
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), "https://earlier.example/icon.ico");

    // A broken one is replaced.
    writeFile(dir.path() / "brand.ico", "not an icon");
    EXPECT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), makeIco({16}));
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/new.ico"));
}

// Each candidate fails in its own way: /favicon.ico has no route and gives 404, the GIF arrives
// but is not usable, and the PNG is 4097 pixels wide. /favicon.ico is linked twice and is a
// fallback too, yet appears once in the requests. The fallback /favicon.png finally succeeds.
TEST(Brand, UnusableCandidatesGiveWayAndEachAddressIsFetchedOnce) {
    const std::string png = makePng(300, 200, 7);
    Site site({{"/", page(R"(<link rel="icon" href="/favicon.ico">
                              <link rel="icon" href="/logo.gif">
                              <link rel="icon" href="/wide.png">
                              <link rel="icon" href="/favicon.ico">)")},
               {"/logo.gif", ok(kGif)},
               {"/wide.png", ok(makePng(4097, 1, 2))},
               {"/favicon.png", ok(png)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(site.targets(),
              (Targets{"/", "/favicon.ico", "/logo.gif", "/wide.png", "/favicon.png"}));
    // The expected file comes from the same converter, so this checks that brand() stores its
    // output as is. The two byte checks below then pin the size independently.
    auto want = icoFromImage(png);
    ASSERT_TRUE(want.ok());
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), *want);
    // Bytes 6 and 7 follow the six-byte ICO header and hold the first image's width and height.
    // One byte cannot hold 256, so the format writes it as 0. The 300 x 200 source shrinks to 256
    // wide, and its height of 170.67 is cut to 170.
    EXPECT_EQ(std::uint8_t(want->at(6)), 0);    // 256
    EXPECT_EQ(std::uint8_t(want->at(7)), 170);  // 200 * 256 / 300
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/favicon.png"));
}

TEST(Brand, APageOfManyLinksIsCutAtEightCandidates) {
    // Eight unusable links use up the candidates: the valid fallback icon
    // is never asked for, and the step ends as without an icon.
    std::string links;
    Targets want{"/"};
    for (int i = 0; i < 20; ++i) {
        links += "<link rel=\"icon\" href=\"/i" + std::to_string(i) + ".ico\">";
        // The home page does not count towards the eight: the expected list is "/" and then
        // /i0.ico to /i7.ico, nine requests in all.
        if (i < 8) want.push_back("/i" + std::to_string(i) + ".ico");
    }
    Site site({{"/", page(links)}, {"/favicon.png", ok(makePng(16, 16, 3))}});
    test::TempDir dir;
    EXPECT_FALSE(brand(site.config(), dir.path()));
    EXPECT_EQ(site.targets(), want);
    EXPECT_FALSE(fs::exists(dir.path() / "brand.ico"));

    // Repeats of one address count once.
    std::string repeated;
    for (int i = 0; i < 50; ++i) repeated += R"(<link rel="icon" href="/same.ico">)";
    Site again({{"/", page(repeated)}, {"/favicon.png", ok(makePng(16, 16, 3))}});
    // The first half left no brand.ico, so the directory can be used again. Fifty links to one
    // address take one place of the eight, which leaves room for both fallbacks, and /favicon.png
    // supplies the icon.
    EXPECT_TRUE(brand(again.config(), dir.path()));
    EXPECT_EQ(again.targets(), (Targets{"/", "/same.ico", "/favicon.ico", "/favicon.png"}));
}

// With 400 ms per answer, two candidates finish by about 800 ms and the third is under way when
// the second runs out: the home page and three candidates make four requests. With 4000 ms the
// first candidate uses up the whole bound, which makes two.
TEST(Brand, ASlowSiteEndsTheStepAtItsTimeBound) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        milliseconds delay;  // before every answer but the home page's
        int maxRequests;     // home page included
    };
    // Many slow answers, then one that would outlast the whole bound.
    const Case cases[] = {{"each candidate slow", milliseconds(400), 4},
                          {"one candidate hangs", milliseconds(4000), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string links;
        for (int i = 0; i < 8; ++i)
            links += "<link rel=\"icon\" href=\"/slow" + std::to_string(i) + ".ico\">";
        const SiteReply home = page(links);
        // The handler holds references to home and c, so both are declared before the server and
        // outlive it.
        test::TlsSite tls([&](const std::string& target) {
            if (target != "/") std::this_thread::sleep_for(c.delay);
            return target == "/" ? home : SiteReply{404, "text/plain", "no", ""};
        });
        SiteClient client(onLoopback());
        test::TempDir dir;
        const auto start = steady_clock::now();
        EXPECT_FALSE(brand(client, tls.base() + "/", dir.path(), BrandLimits{8, seconds(1)}));
        const auto took = steady_clock::now() - start;
        // The margin allows for a slow machine yet still tells the cases apart from an unbounded
        // run: eight answers at 400 ms would take 3200 ms, and the hanging one 4000 ms.
        EXPECT_LT(took, milliseconds(2500)) << duration_cast<milliseconds>(took).count();
        // An upper limit, not an exact count, because a loaded machine may get through fewer
        // requests before the bound.
        EXPECT_LE(int(tls.targets().size()), c.maxRequests);
        EXPECT_FALSE(fs::exists(dir.path() / "brand.ico"));
    }
}

// The route table holds the address with a plain "&", so a request sent with "&amp;" would get
// 404. The link also has upper-case names, single quotes and a mixed-case rel value, all of which
// must still be recognised.
TEST(Brand, CharacterReferencesInHrefAreDecodedBeforeTheRequest) {
    const std::string ico = makeIco({16});
    Site site({{"/", page(R"(<LINK REL='Shortcut Icon' HREF='/icon?size=32&amp;v=2'>)")},
               {"/icon?size=32&v=2", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(site.targets(), (Targets{"/", "/icon?size=32&v=2"}));
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/icon?size=32&v=2"));
}

// The return value speaks for brand.ico only: false here does not mean that nothing was written.
// The SVG and its source address stay in the directory, and the HTML served as /favicon.ico must
// neither replace them nor count as an icon.
TEST(Brand, AnSvgOnlySiteLeavesTheSvgAndAnswersFalse) {
    Site site({{"/", page(R"(<link rel="icon" type="image/svg+xml" href="/logo.svg">)")},
               {"/logo.svg", ok(kSvg, "image/svg+xml")},
               // An HTML page that merely contains an <svg> is not an icon.
               {"/favicon.ico", ok("<!doctype html><html><body><svg></svg></body></html>")}});
    test::TempDir dir;
    EXPECT_FALSE(brand(site.config(), dir.path()));
    EXPECT_EQ(fileOr(dir.path() / "brand.svg"), kSvg);
    EXPECT_EQ(fileOr(dir.path() / "brand-source.txt"), site.url("/logo.svg"));
    EXPECT_FALSE(fs::exists(dir.path() / "brand.ico"));
    EXPECT_EQ(mode(dir.path() / "brand.svg"), 0644u);
}

TEST(Brand, AFailedHomePageStillTriesTheFallbacks) {
    const std::string ico = makeIco({32});
    Site site({{"/", SiteReply{500, "text/plain", "down", ""}}, {"/favicon.ico", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(site.targets(), (Targets{"/", "/favicon.ico"}));
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), ico);
}

// The relative href resolves to /en/icon.png, against the page reached and not the one asked for.
// That address gives 404, and the fallback is then /favicon.ico, not /en/favicon.ico.
TEST(Brand, LinksResolveAgainstTheRedirectedPageAndFallbacksStayAtTheRoot) {
    const std::string ico = makeIco({16});
    Site site({{"/", redirect("/en/")},
               {"/en/", page(R"(<link rel="icon" href="icon.png">)")},
               {"/favicon.ico", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(site.targets(), (Targets{"/", "/en/", "/en/icon.png", "/favicon.ico"}));
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/favicon.ico"));
}

TEST(Brand, TheHomePageMayHoldTwoMebibytes) {
    const std::size_t limit = 2 * 1024 * 1024;
    const std::string head = R"(<link rel="icon" href="/linked.ico">)";
    // Pads with spaces to exactly the given size. The link sits at the very start, so a client
    // that cut an oversized page short would still find it; the test thus shows that such a page
    // is dropped as a whole.
    auto padded = [&](std::size_t size) {
        std::string body = "<html><head>" + head + "</head><body>";
        body.resize(size, ' ');
        return ok(body, "text/html");
    };
    const std::string ico = makeIco({16});
    for (std::size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        // Both addresses serve the same icon, so brand.ico cannot tell which was used. Only the
        // recorded source does: /linked.ico for 2097152 bytes, /favicon.ico for one byte more.
        Site site({{"/", padded(size)}, {"/linked.ico", ok(ico)}, {"/favicon.ico", ok(ico)}});
        test::TempDir dir;
        ASSERT_TRUE(brand(site.config(), dir.path()));
        EXPECT_EQ(readFile(dir.path() / "brand-source.txt"),
                  site.url(size == limit ? "/linked.ico" : "/favicon.ico"));
    }
}

TEST(Brand, AnUntrustedCertificateIsRefused) {
    Site site({{"/", page(R"(<link rel="icon" href="/i.ico">)")},
               {"/i.ico", ok(makeIco({16}))},
               {"/favicon.ico", ok(makeIco({16}))}});
    SetupConfig cfg = site.config();
    // The address rule still lets loopback through, so the certificate is what stops the step.
    cfg.siteCaFile.clear();  // the system's authorities, as shipped
    test::TempDir dir;
    EXPECT_FALSE(brand(cfg, dir.path()));
    // Checks requests, not connections: the client has to connect to see the certificate, but must
    // not send a request once it is rejected.
    EXPECT_TRUE(site.targets().empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Brand, TheSourceNamesTheAddressAfterRedirects) {
    const std::string ico = makeIco({16});
    Site site({{"/", page(R"(<link rel="icon" href="/icon"><link rel="icon" href="/logo">)")},
               {"/icon", redirect("/assets/v2/icon.ico")},
               {"/assets/v2/icon.ico", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), ico);
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/assets/v2/icon.ico"));

    // The same rule for the SVG path, where brand() answers false but still records the address
    // the redirect led to.
    Site svgOnly({{"/", page(R"(<link rel="icon" href="/logo">)")},
                  {"/logo", redirect("/assets/logo.svg")},
                  {"/assets/logo.svg", ok(kSvg, "image/svg+xml")}});
    test::TempDir other;
    EXPECT_FALSE(brand(svgOnly.config(), other.path()));
    EXPECT_EQ(fileOr(other.path() / "brand.svg"), kSvg);
    EXPECT_EQ(fileOr(other.path() / "brand-source.txt"), svgOnly.url("/assets/logo.svg"));
}

TEST(Brand, AsShippedASiteOnLoopbackIsNeverContacted) {
    Site site({{"/", page(R"(<link rel="icon" href="/i.ico">)")},
               {"/i.ico", ok(makeIco({16}))},
               {"/favicon.ico", ok(makeIco({16}))}});
    SetupConfig cfg = site.config();
    // The test certificate is still trusted here, so only the address rule can stop the step. It
    // acts before dialling, hence no connections at all, unlike a rejected certificate.
    cfg.siteAllow = nullptr;  // public internet addresses only, as shipped
    test::TempDir dir;
    EXPECT_FALSE(brand(cfg, dir.path()));
    EXPECT_EQ(site.connections(), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Brand, AJpegScanBombIsPassedOver) {
    // The attack: a small progressive JPEG of very many empty scans, each a
    // pass over every block of a 4096 x 4096 image. It is refused at the scan
    // limit, and the next candidate is taken.
    const std::string ico = makeIco({32});
    Site site({{"/", page(R"(<link rel="icon" href="/logo.jpg">)")},
               {"/logo.jpg", ok(test::scanBomb(4096, 4096, 1000), "image/jpeg")},
               {"/favicon.ico", ok(ico)}});
    test::TempDir dir;
    ASSERT_TRUE(brand(site.config(), dir.path()));
    // /logo.jpg is in the list, so the image was downloaded and then turned down, and the failure
    // cost only that candidate.
    EXPECT_EQ(site.targets(), (Targets{"/", "/logo.jpg", "/favicon.ico"}));
    EXPECT_EQ(readFile(dir.path() / "brand.ico"), ico);
    EXPECT_EQ(readFile(dir.path() / "brand-source.txt"), site.url("/favicon.ico"));
}

TEST(Brand, TheTimeBoundHoldsWhileAnImageIsConverted) {
    using namespace std::chrono;
    // A JPEG at the scan limit takes about a second to convert here; it
    // arrives with 300 ms of a one-second bound left, so the bound ends the
    // conversion and the step, and the fallback icon is never asked for.
    const std::string jpeg = test::scanBomb(4096, 4096, 100);
    const SiteReply home = page(R"(<link rel="icon" href="/logo.jpg">)");
    // The handler reads this by reference. It is assigned just before brand() is called, and no
    // request can arrive earlier, so the handler sees the final value.
    steady_clock::time_point start;  // set before the step begins
    test::TlsSite tls([&](const std::string& target) {
        if (target == "/") return home;
        if (target == "/logo.jpg") {
            // Waits until a point counted from the start of the step, not for a fixed span, so
            // time spent on the home page does not eat into the 300 ms left for the conversion.
            std::this_thread::sleep_until(start + milliseconds(700));
            return ok(jpeg, "image/jpeg");
        }
        return target == "/favicon.ico" ? ok(makeIco({16})) : SiteReply{404, "text/plain", "", ""};
    });
    SiteClient client(onLoopback());
    test::TempDir dir;
    start = steady_clock::now();
    EXPECT_FALSE(brand(client, tls.base() + "/", dir.path(), BrandLimits{8, seconds(1)}));
    EXPECT_FALSE(fs::exists(dir.path() / "brand.ico"));
    // /favicon.ico would have served a valid icon, so its absence from the list shows that the
    // step ended and did not merely pass over the JPEG.
    EXPECT_EQ(tls.targets(), (Targets{"/", "/logo.jpg"}));
}

class Fetch : public ::testing::Test {
  protected:
    // "/hop/n" answers with n redirects in a row: /hop/2 leads to /hop/1, then to /hop/0, which
    // has the body. substr(5) skips the five characters of "/hop/", and what follows must be a
    // number or stoi throws.
    static SiteReply route(const std::string& target) {
        if (target.rfind("/hop/", 0) == 0) {
            int n = std::stoi(target.substr(5));
            return n == 0 ? ok("arrived") : redirect("/hop/" + std::to_string(n - 1));
        }
        // Together with /over this brackets the limit of 1000 bytes that the tests pass to
        // fetch().
        if (target == "/exact") return ok(std::string(1000, 'e'));
        if (target == "/over") return ok(std::string(1001, 'o'));
        if (target == "/empty") return ok("");
        if (target == "/nocontent") return SiteReply{204, "", "", ""};
        if (target == "/notmodified") return SiteReply{304, "", "", ""};
        return SiteReply{404, "text/plain", "missing", ""};
    }
    TlsSite site_{route};
    SiteClient client_{onLoopback()};
};

// A body of exactly the limit passes and one byte more fails. An empty body with status 200 is a
// success, while 204 and 304 are errors although they too have no body.
TEST_F(Fetch, LimitsStatusAndRedirects) {
    struct Case {
        const char* path;
        std::string error;  // "" = success
        std::string body;
        const char* finalPath;
    } cases[] = {
        {"/exact", "", std::string(1000, 'e'), "/exact"},
        {"/over", "Too large", "", nullptr},
        {"/empty", "", "", "/empty"},
        {"/missing", "HTTP error", "", nullptr},
        {"/nocontent", "HTTP error", "", nullptr},
        {"/notmodified", "HTTP error", "", nullptr},
        {"/hop/10", "", "arrived", "/hop/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = fetch(client_, site_.base() + c.path, 1000);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().text, c.error);
            EXPECT_EQ(r.error().kind,
                      c.error == "Too large" ? ErrorKind::tooLarge : ErrorKind::protocol);
            // Failing cases must stop here: their finalPath is null and must not reach the address
            // comparison below.
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_EQ(r->body, c.body);
        EXPECT_EQ(r->finalAddress, site_.base() + c.finalPath);
    }
    // Eleven redirects are one too many.
    auto r = fetch(client_, site_.base() + "/hop/11", 1000);
    ASSERT_FALSE(r.ok());
    // The failure has to be reported as one of redirection, not as the bad status of the last 302
    // received.
    EXPECT_NE(r.error().text, "HTTP error");
}

TEST(SiteFetch, RedirectsAreFollowedToHttpsOnly) {
    test::LoopbackServer plain([](test::Conn& c) {
        // The plain server would give a proper 200 reply, so a client that followed the redirect
        // would succeed and the test would notice. An empty header means the peer sent no request,
        // and then nothing is written.
        if (!c.readHeader().empty()) c.write(test::httpResponse(200, "image/x-icon", "plain"));
    });
    TlsSite tls([&](const std::string& target) {
        if (target == "/to-plain") return redirect(plain.base() + "/favicon.ico");
        if (target == "/to-https") return redirect("/arrived");
        return ok("arrived");
    });
    SiteClient client(onLoopback());
    auto followed = fetch(client, tls.base() + "/to-https", 1000);
    ASSERT_TRUE(followed.ok()) << followed.error().text;
    EXPECT_EQ(followed->finalAddress, tls.base() + "/arrived");

    auto toPlain = fetch(client, tls.base() + "/to-plain", 1000);
    ASSERT_FALSE(toPlain.ok());
    EXPECT_NE(toPlain.error().text, "HTTP error");
    // The redirect is refused before dialling; a connection that is opened and then dropped would
    // already fail here.
    EXPECT_EQ(plain.connections(), 0);
}

TEST(SiteFetch, EveryConnectionMeetsTheAddressRule) {
    // Each answer closes its connection, so every hop dials anew.
    TlsSite tls([](const std::string& target) {
        return target == "/hop" ? redirect("/arrived") : ok("arrived");
    });
    struct Case {
        const char* what;
        int allowed;  // connections the rule lets through; -1: all
        std::string path;
        Targets reached;
    } cases[] = {
        {"an allowed address, redirect included", -1, "/hop", {"/hop", "/arrived"}},
        {"the first address refused", 0, "/arrived", {}},
        {"a redirect's address refused", 1, "/hop", {"/hop"}},
    };
    // The server is shared and its request list grows over all cases. This marks where the current
    // case begins, so each one compares only its own requests.
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int left = c.allowed;
        SiteOptions o{TlsSite::caFile()};
        // Counts down the connections still allowed. With 1 and /hop, the first dial passes and
        // leaves 0, so the dial for /arrived is refused and only /hop is reached. With -1 neither
        // test on left applies, so the count never runs out. The counter is captured by reference
        // and outlives the client.
        o.allow = [&left](const std::vector<unsigned char>& ip) {
            if (!test::loopbackOrPublic(ip) || left == 0) return false;
            if (left > 0) --left;
            return true;
        };
        SiteClient client(o);
        auto r = fetch(client, tls.base() + c.path, 1000);
        const Targets all = tls.targets();
        EXPECT_EQ(Targets(all.begin() + long(before), all.end()), c.reached);
        before = all.size();
        if (c.allowed < 0) {
            EXPECT_TRUE(r.ok()) << r.error().text;
            continue;
        }
        ASSERT_FALSE(r.ok());
        // The kind must be "refused" also when the redirect's target is the one turned down, so a
        // caller can tell the address rule from a network failure.
        EXPECT_EQ(r.error().kind, ErrorKind::refused) << r.error().text;
    }
    // As shipped, loopback is refused before any connection is made; a name
    // that resolves there too.
    const int connections = tls.connections();
    SiteClient shipped(SiteOptions{TlsSite::caFile()});
    // Keeps the colon, so the result can be appended directly to a host name.
    const std::string port = tls.base().substr(tls.base().rfind(':'));
    // The name shows that the rule is applied to the resolved address and not to the text of the
    // host. The certificate file is still trusted, and the expected kind ties the failure to the
    // address rule.
    for (const std::string& base : {tls.base(), "https://localhost" + port}) {
        auto r = fetch(shipped, base + "/arrived", 1000);
        ASSERT_FALSE(r.ok()) << base;
        EXPECT_EQ(r.error().kind, ErrorKind::refused) << r.error().text;
    }
    EXPECT_EQ(tls.connections(), connections);
}

}  // namespace
}  // namespace tw::setup
