// The CalDAV client against a real Radicale on 127.0.0.1: discovery, MKCALENDAR, writes with
// ETags, sync-collection and its fallback, multiget, DELETE; and the failures a server or the
// network can bring.
#include "platform/caldav_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>

#include "tests/support/radicale_server.h"

namespace tavik {

void PrintTo(const DiscoveredCalendar& c, std::ostream* out) {
  *out << c.url.toString().toStdString() << " \"" << c.displayName.toStdString() << "\" "
       << c.color.toStdString();
}

namespace test {

namespace {

using std::chrono::milliseconds;

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string event(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavik//Test//DE\r\nBEGIN:VEVENT\r\nUID:" +
         uid +
         "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY\r\n"
         "SUMMARY:" +
         summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The ServerError `call` throws; a test fails when it throws none.
ServerError thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServerError& e) {
    return e;
  }
  ADD_FAILURE() << "no ServerError";
  return ServerError(ServerFault::Server, "");
}

std::map<std::string, std::string> byHref(const std::vector<ServerEntry>& entries) {
  std::map<std::string, std::string> m;
  for (const ServerEntry& e : entries) m[e.href] = e.etag;
  return m;
}

// One Radicale for the whole program; each test uses calendars of its own names.
class CalDav : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<RadicaleServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    if (!server->running()) GTEST_SKIP() << server->skipReason();
  }
  static QUrl url(const std::string& s) { return QUrl(q(s)); }
  // A new calendar collection `name` and a client of it.
  static std::unique_ptr<CalDavServer> calendar(const std::string& name) {
    server->makeCollection(name);
    return std::make_unique<CalDavServer>(url(server->collectionUrl(name)), q(server->user()),
                                          q(server->password()), std::chrono::seconds(10));
  }
  static inline std::unique_ptr<RadicaleServer> server;
};

// A server of its own: the other tests' calendars would be found too.
TEST_F(CalDav, DiscoveryFindsTheUsersEventCalendarsFromEveryStartingPoint) {
  RadicaleServer own("berta", "passwort");
  const QString user = QStringLiteral("berta");
  const QString password = QStringLiteral("passwort");
  const Discovery none = discoverCalendars(url(own.baseUrl() + "/"), user, password);
  EXPECT_TRUE(none.calendars.empty());
  const QUrl home = none.home;
  EXPECT_EQ(home.toString(), q(own.baseUrl() + "/berta/"));

  const QUrl made = makeCalendar(home, QStringLiteral("Tavik!"), user, password);
  EXPECT_EQ(made.toString(), q(own.collectionUrl("tavik")));
  // The path is taken: the next one gets another.
  const QUrl second = makeCalendar(home, QStringLiteral("Tavik! & Co"), user, password);
  EXPECT_EQ(second.toString(), q(own.collectionUrl("tavik-2")));
  // A calendar for tasks only is not offered.
  own.makeCollection("aufgaben");
  writeFile(own.storageFolder() + "/collection-root/berta/aufgaben/.Radicale.props",
            R"({"C:supported-calendar-component-set": "VTODO", "tag": "VCALENDAR"})");

  // Sorted by URL, as the found ones are below.
  const std::vector<DiscoveredCalendar> both = {
      {url(own.collectionUrl("tavik-2")), QStringLiteral("Tavik! & Co"), QString()},
      {url(own.collectionUrl("tavik")), QStringLiteral("Tavik!"), QString()}};
  struct Case {
    const char* name;
    std::string address;
    std::vector<DiscoveredCalendar> want;
  };
  const Case cases[] = {
      {"the server's root", own.baseUrl(), both},
      {"the principal", own.baseUrl() + "/berta", both},
      {"a calendar is offered itself", own.collectionUrl("tavik-2"), {both[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Discovery found = discoverCalendars(url(c.address), user, password);
    std::sort(found.calendars.begin(), found.calendars.end(),
              [](const auto& a, const auto& b) { return a.url.toString() < b.url.toString(); });
    EXPECT_EQ(found.calendars, c.want);
    EXPECT_EQ(found.home.toString(), q(own.baseUrl() + "/berta/"));
  }
}

TEST_F(CalDav, WritesWithETagsAndRefusesStaleOnes) {
  const auto cal = calendar("schreiben");
  // Radicale refuses an encoded "/" in a name (403): such a uid is named by its SHA-1.
  const std::string slash = cal->hrefFor("a/b");
  EXPECT_EQ(slash, "/anna/schreiben/3ec69c85a4ff96830024afeef2d4e512181c8f7b.ics");
  EXPECT_FALSE(cal->put(slash, event("a/b", "Schräg"), "").empty());
  cal->remove(slash, "");
  const std::string href = cal->hrefFor("anna@example.org/1");

  const std::string first = cal->put(href, event("anna@example.org/1", "Anna"), "");
  EXPECT_EQ(first.front(), '"');
  // New means new: the same href again is refused.
  EXPECT_EQ(thrown([&] { cal->put(href, event("anna@example.org/1", "Anna"), ""); }).fault(),
            ServerFault::Precondition);

  const std::string second = cal->put(href, event("anna@example.org/1", "Anna Maier"), first);
  EXPECT_NE(second, first);
  const ServerError stale =
      thrown([&] { cal->put(href, event("anna@example.org/1", "Anna M."), first); });
  EXPECT_EQ(stale.fault(), ServerFault::Precondition);
  EXPECT_STREQ(stale.what(), "Der Eintrag wurde auf dem Server inzwischen geändert (HTTP 412).");

  // The server lists the href we computed, with the ETag the PUT gave.
  const ServerListing listing = cal->changesSince("");
  EXPECT_TRUE(listing.complete);
  EXPECT_EQ(listing.entries, (std::vector<ServerEntry>{{href, second}}));
  EXPECT_EQ(cal->hrefFor("7d3c0b9e-0000-4000-8000-000000000001@tavik"),
            "/anna/schreiben/7d3c0b9e-0000-4000-8000-000000000001%40tavik.ics");
  const std::vector<ServerResource> got = cal->fetch({href});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].etag, second);
  EXPECT_NE(got[0].calendarData.find("SUMMARY:Anna Maier"), std::string::npos);
}

TEST_F(CalDav, ChangesSinceATokenAndAFullListingForABogusOne) {
  const auto cal = calendar("abgleich");
  const std::string kept = cal->hrefFor("kept");
  const std::string changed = cal->hrefFor("changed");
  const std::string gone = cal->hrefFor("gone");
  cal->put(kept, event("kept", "Bleibt"), "");
  const std::string changedTag = cal->put(changed, event("changed", "Vorher"), "");
  const std::string goneTag = cal->put(gone, event("gone", "Weg"), "");

  const ServerListing all = cal->changesSince("");
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.entries.size(), 3u);
  ASSERT_FALSE(all.syncToken.empty());

  const std::string newTag = cal->put(changed, event("changed", "Nachher"), changedTag);
  const std::string added = cal->hrefFor("added");
  const std::string addedTag = cal->put(added, event("added", "Neu"), "");
  cal->remove(gone, goneTag);

  const ServerListing since = cal->changesSince(all.syncToken);
  EXPECT_FALSE(since.complete);
  EXPECT_EQ(byHref(since.entries),
            (std::map<std::string, std::string>{{changed, newTag}, {added, addedTag}}));
  EXPECT_EQ(since.removed, std::vector<std::string>{gone});
  EXPECT_FALSE(since.syncToken.empty());
  EXPECT_NE(since.syncToken, all.syncToken);

  // Nothing changed since: nothing listed.
  const ServerListing quiet = cal->changesSince(since.syncToken);
  EXPECT_FALSE(quiet.complete);
  EXPECT_TRUE(quiet.entries.empty());
  EXPECT_TRUE(quiet.removed.empty());

  // A token the server does not know (Radicale: 403 valid-sync-token): everything, complete.
  const ServerListing fallback = cal->changesSince("http://radicale.org/ns/sync/bogus");
  EXPECT_TRUE(fallback.complete);
  EXPECT_EQ(byHref(fallback.entries),
            (std::map<std::string, std::string>{
                {kept, byHref(all.entries)[kept]}, {changed, newTag}, {added, addedTag}}));
  EXPECT_EQ(fallback.syncToken, quiet.syncToken);
}

TEST_F(CalDav, FetchesManyResourcesInBatchesAndLeavesOutMissingOnes) {
  const auto cal = calendar("viele");
  // Written into Radicale's storage: 150 PUTs would take seconds.
  for (int i = 0; i < 150; ++i) {
    const std::string uid = "e" + std::to_string(i);
    writeFile(server->storageFolder() + "/collection-root/anna/viele/" + uid + ".ics",
              event(uid, "Ирина " + std::to_string(i)));
  }
  const ServerListing listing = cal->changesSince("");
  ASSERT_EQ(listing.entries.size(), 150u);
  std::vector<std::string> hrefs;
  for (const ServerEntry& e : listing.entries) hrefs.push_back(e.href);
  hrefs.push_back(cal->hrefFor("missing"));

  const std::vector<ServerResource> got = cal->fetch(hrefs);
  ASSERT_EQ(got.size(), 150u);
  std::map<std::string, std::string> gotTags;
  for (const ServerResource& r : got) {
    gotTags[r.href] = r.etag;
    const std::string number = r.href.substr(r.href.rfind("/e") + 2);
    EXPECT_NE(r.calendarData.find("SUMMARY:Ирина " + number.substr(0, number.size() - 4) + "\n"),
              std::string::npos)
        << r.href;
  }
  EXPECT_EQ(gotTags, byHref(listing.entries));
  EXPECT_TRUE(cal->fetch({}).empty());
}

TEST_F(CalDav, DeletesOnlyWhileTheETagMatchesAndAMissingOneIsDone) {
  const auto cal = calendar("loeschen");
  const std::string href = cal->hrefFor("x");
  const std::string first = cal->put(href, event("x", "Eins"), "");
  const std::string second = cal->put(href, event("x", "Zwei"), first);
  EXPECT_EQ(thrown([&] { cal->remove(href, first); }).fault(), ServerFault::Precondition);
  EXPECT_EQ(cal->changesSince("").entries.size(), 1u);
  cal->remove(href, second);
  EXPECT_TRUE(cal->changesSince("").entries.empty());
  EXPECT_NO_THROW(cal->remove(href, second));
}

TEST_F(CalDav, AWrongPasswordOrAMissingCalendarIsSaidPlainly) {
  server->makeCollection("privat");
  CalDavServer wrong(url(server->collectionUrl("privat")), q(server->user()),
                     QStringLiteral("falsch"), std::chrono::seconds(10));
  const ServerError refused = thrown([&] { wrong.changesSince(""); });
  EXPECT_EQ(refused.fault(), ServerFault::Unauthorized);
  EXPECT_STREQ(refused.what(),
               "Anmeldung am Server fehlgeschlagen (Benutzername oder Passwort falsch).");

  // A password in the address is not ours to keep: it never shows.
  CalDavServer missing(
      url("http://anna:geheim@127.0.0.1:" + std::to_string(server->port()) + "/anna/nichts/"),
      q(server->user()), q(server->password()), std::chrono::seconds(10));
  const ServerError notFound = thrown([&] { missing.changesSince(""); });
  EXPECT_EQ(notFound.fault(), ServerFault::NotFound);
  EXPECT_EQ(std::string(notFound.what()), "Die Adresse " + server->collectionUrl("nichts") +
                                              " gibt es auf dem Server nicht (HTTP 404).");
}

// A minimal HTTP responder for what Radicale cannot be made to do (an error status, a body
// that is not XML, a redirect, silence, a certificate). It reads one request per connection
// and answers it with bytes chosen by its request line, or never. It runs in this thread: the
// client's blocking call turns the event loop that serves it.
class Responder {
 public:
  using Answer = std::function<QByteArray(const QByteArray& requestLine)>;
  explicit Responder(QByteArray fixed, bool silent = false)
      : Responder([fixed](const QByteArray&) { return fixed; }, silent) {}
  explicit Responder(Answer answer, bool silent = false, QTcpServer* server = nullptr)
      : m_server(server != nullptr ? server : new QTcpServer),
        m_answer(std::move(answer)),
        m_silent(silent) {
    if (!m_server->listen(QHostAddress::LocalHost)) ADD_FAILURE() << "cannot listen";
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          QByteArray& seen = m_requests[socket];
          seen += socket->readAll();
          const auto end = seen.indexOf("\r\n\r\n");
          if (end < 0 || m_silent) return;
          const QByteArray head = seen.left(end).toLower();
          const auto length = head.indexOf("content-length:");
          const qsizetype body =
              length < 0 ? 0 : head.mid(length + 15).split('\r').front().trimmed().toLongLong();
          if (seen.size() < end + 4 + body) return;
          m_seen.push_back(seen.left(end).split('\r').front());
          m_bodies.push_back(seen.mid(end + 4, body));
          socket->write(m_answer(m_seen.back()));
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string url(const std::string& path = "/cal/", const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(m_server->serverPort()) + path;
  }
  // The request lines answered, e.g. "PROPFIND /cal/ HTTP/1.1".
  const std::vector<QByteArray>& seen() const { return m_seen; }
  // Their bodies.
  const std::vector<QByteArray>& bodies() const { return m_bodies; }

 private:
  std::unique_ptr<QTcpServer> m_server;
  Answer m_answer;
  bool m_silent;
  std::map<QTcpSocket*, QByteArray> m_requests;
  std::vector<QByteArray> m_seen;
  std::vector<QByteArray> m_bodies;
};

QByteArray answer(const QByteArray& status, const QByteArray& body,
                  const QByteArray& extraHeaders = {}) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

CalDavServer client(const std::string& address, milliseconds timeout = std::chrono::seconds(5)) {
  return CalDavServer(QUrl(q(address)), QStringLiteral("anna"), QStringLiteral("geheim"), timeout);
}

TEST(CalDavFailure, EveryFailureIsOneFaultWithAPlainMessage) {
  struct Case {
    const char* name;
    QByteArray answer;
    ServerFault fault;
    std::string message;  // the whole text, or its start when it ends in "…"
  };
  const QByteArray multistatus = "<d:multistatus xmlns:d=\"DAV:\"/>";
  const Case cases[] = {
      {"a server error", answer("500 Internal Server Error", "kaputt"), ServerFault::Server,
       "Der Server meldet einen Fehler (HTTP 500 Internal Server Error)."},
      {"a 207 that is not XML", answer("207 Multi-Status", "<html>Hallo</html>"),
       ServerFault::BadAnswer, "Der Server hat keine gültige WebDAV-Antwort geschickt."},
      {"a 200 instead of a multistatus", answer("200 OK", multistatus), ServerFault::BadAnswer,
       "Der Server hat keine gültige WebDAV-Antwort geschickt."},
      {"a forbidden calendar", answer("403 Forbidden", ""), ServerFault::Unauthorized,
       "Der Server verweigert den Zugriff auf …"},
      {"an answer larger than any listing",
       "HTTP/1.1 207 Multi-Status\r\nContent-Length: 17000000\r\n\r\n<d:multistatus",
       ServerFault::BadAnswer, "Die Antwort des Servers ist zu groß."},
      {"a redirect without a target", answer("301 Moved Permanently", ""), ServerFault::Server,
       "Der Server meldet einen Fehler (HTTP 301 Moved Permanently)."},
      {"a redirect in a circle", answer("302 Found", "", "Location: /cal/\r\n"),
       ServerFault::Server, "Der Server leitet zu oft um."},
      {"a redirect to plain http elsewhere",
       answer("302 Found", "", "Location: http://192.0.2.1/cal/\r\n"), ServerFault::Server,
       "Unverschlüsselte Verbindungen (http) sind nur zum eigenen Rechner erlaubt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder responder(c.answer);
    CalDavServer cal = client(responder.url());
    const ServerError e = thrown([&] { cal.changesSince(""); });
    EXPECT_EQ(e.fault(), c.fault) << e.what();
    if (c.message.ends_with("…"))
      EXPECT_EQ(std::string(e.what()).rfind(c.message.substr(0, c.message.size() - 3), 0), 0u)
          << e.what();
    else
      EXPECT_EQ(e.what(), c.message);
  }
}

// Servers differ in what a successful PUT answers; only a strong ETag is worth keeping.
TEST(CalDavPut, GivesTheStrongETagOrNone) {
  struct Case {
    const char* name;
    QByteArray answer;
    std::string want;
  };
  const Case cases[] = {
      {"201 with an ETag", answer("201 Created", "", "ETag: \"abc\"\r\n"), "\"abc\""},
      {"204 without one", answer("204 No Content", ""), ""},
      {"200 with a weak one", answer("200 OK", "", "ETag: W/\"abc\"\r\n"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder responder(c.answer);
    CalDavServer cal = client(responder.url());
    EXPECT_EQ(cal.put("/cal/a.ics", "BEGIN:VCALENDAR", "\"old\""), c.want);
    ASSERT_EQ(responder.seen().size(), 1u);
    EXPECT_EQ(responder.seen()[0], "PUT /cal/a.ics HTTP/1.1");
    EXPECT_EQ(responder.bodies()[0], "BEGIN:VCALENDAR");
  }
}

// A server that gives the changes in parts: the client asks on from each part's token and
// keeps the last word on each href. (Radicale never splits; a responder plays the server.)
TEST(CalDavParts, ChangesGivenInPartsAreJoined) {
  const auto part = [](const char* token, const char* responses) {
    return answer("207 Multi-Status", QByteArray("<d:multistatus xmlns:d=\"DAV:\">") + responses +
                                          "<d:sync-token>" + token +
                                          "</d:sync-token></d:multistatus>");
  };
  // The collection itself, said with and without its final "/".
  const auto truncated = [](const char* collection) {
    return QByteArray("<d:response><d:href>") + collection +
           "</d:href><d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>";
  };
  const auto ok = [](const char* href, const char* etag) {
    return QByteArray("<d:response><d:href>") + href + "</d:href><d:propstat><d:prop><d:getetag>" +
           etag +
           "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
  };
  const auto gone = [](const char* href) {
    return QByteArray("<d:response><d:href>") + href +
           "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
  };
  int asked = 0;
  Responder responder([&](const QByteArray&) {
    switch (++asked) {
      case 1:
        return part("t2", ok("/cal/a.ics", "\"1\"") + gone("/cal/b.ics") + truncated("/cal"));
      case 2:
        return part("t3", ok("/cal/b.ics", "\"2\"") + gone("/cal/a.ics") + truncated("/cal/"));
      default:
        return part("t4", ok("/cal/c.ics", "\"3\""));
    }
  });
  CalDavServer cal = client(responder.url());
  const ServerListing listing = cal.changesSince("t1");
  EXPECT_FALSE(listing.complete);
  EXPECT_EQ(listing.entries,
            (std::vector<ServerEntry>{{"/cal/b.ics", "\"2\""}, {"/cal/c.ics", "\"3\""}}));
  EXPECT_EQ(listing.removed, std::vector<std::string>{"/cal/a.ics"});
  EXPECT_EQ(listing.syncToken, "t4");
  ASSERT_EQ(responder.bodies().size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(responder.bodies()[i].indexOf("<d:sync-token>t" + QByteArray::number(i + 1) + "<"),
              -1)
        << responder.bodies()[i].data();
}

TEST(CalDavFailure, ASilentServerTimesOutAndAClosedPortIsNoConnection) {
  Responder silent("", true);
  CalDavServer cal = client(silent.url(), milliseconds(1000));
  const ServerError timeout = thrown([&] { cal.changesSince(""); });
  EXPECT_EQ(timeout.fault(), ServerFault::Timeout);
  EXPECT_STREQ(timeout.what(), "Der Server antwortet nicht (nach 1 Sekunde abgebrochen).");

  std::string closed;
  {
    Responder gone("");
    closed = gone.url();
  }
  CalDavServer nobody = client(closed);
  const ServerError refused = thrown([&] { nobody.fetch({"/cal/a.ics"}); });
  EXPECT_EQ(refused.fault(), ServerFault::Network);
  EXPECT_EQ(std::string(refused.what()), "Keine Verbindung zum Server: Connection refused.");
}

// Plain http leaves this machine never: refused before a name is looked up or a connection made.
TEST(CalDavFailure, PlainHttpOnlyToThisMachine) {
  struct Case {
    const char* address;
    const char* message;
  };
  const char* const http =
      "Unverschlüsselte Verbindungen (http) sind nur zum eigenen Rechner erlaubt.";
  const Case refused[] = {
      {"http://192.0.2.1/cal/", http},
      {"http://dav.example.org/cal/", http},
      {"http://127.0.0.1.example.org/cal/", http},
      {"http://[2001:db8::1]/cal/", http},
      {"ftp://127.0.0.1/cal/", "Die Adresse des Servers muss mit https:// beginnen."},
      {"dav.example.org/cal/", "Die Adresse des Servers muss mit https:// beginnen."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.address);
    CalDavServer cal = client(c.address, milliseconds(500));
    const ServerError e = thrown([&] { cal.put("/cal/a.ics", "x", ""); });
    EXPECT_EQ(e.fault(), ServerFault::Server);
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(thrown([&] {
                discoverCalendars(QUrl(QString::fromUtf8(c.address)), QStringLiteral("anna"),
                                  QStringLiteral("geheim"), milliseconds(500));
              }).what(),
              std::string(c.message));
  }
  // Loopback in its other spellings is this machine: the request goes out (and finds nobody).
  Responder responder(answer("207 Multi-Status", "<d:multistatus xmlns:d=\"DAV:\"/>"));
  const std::string port = std::to_string(QUrl(q(responder.url())).port());
  for (const std::string& address :
       {"http://localhost:" + port + "/cal/", "http://127.0.0.1:" + port + "/cal/"}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(client(address).changesSince("").entries.empty());
  }
}

// As the sync uses it: made and used on a worker thread, with no event loop of its own.
TEST_F(CalDav, WorksOnAThreadOfItsOwn) {
  server->makeCollection("faden");
  const std::string address = server->collectionUrl("faden");
  auto work = std::async(std::launch::async, [&] {
    CalDavServer cal(url(address), q(server->user()), q(server->password()),
                     std::chrono::seconds(10));
    const std::string tag = cal.put(cal.hrefFor("t"), event("t", "Faden"), "");
    return std::pair{tag, cal.changesSince("").entries};
  });
  ASSERT_EQ(work.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [tag, entries] = work.get();
  EXPECT_EQ(entries, (std::vector<ServerEntry>{{"/anna/faden/t.ics", tag}}));
}

// A server whose root is no WebDAV (as Nextcloud's): found through /.well-known/caldav, whose
// redirect leads to Radicale.
TEST_F(CalDav, DiscoveryGoesThroughTheWellKnownAddress) {
  server->makeCollection("bekannt");
  Responder front([](const QByteArray& request) {
    if (request.startsWith("PROPFIND /.well-known/caldav "))
      return answer("301 Moved Permanently", "",
                    "Location: " + QByteArray::fromStdString(server->baseUrl()) + "/\r\n");
    return answer("404 Not Found", "<html>Nicht hier</html>");
  });
  const Discovery found =
      discoverCalendars(url(front.url("/")), q(server->user()), q(server->password()));
  EXPECT_EQ(found.home.toString(), q(server->baseUrl() + "/anna/"));
  EXPECT_NE(std::find(found.calendars.begin(), found.calendars.end(),
                      DiscoveredCalendar{url(server->collectionUrl("bekannt")),
                                         QStringLiteral("bekannt"), QString()}),
            found.calendars.end());
  EXPECT_EQ(front.seen(), (std::vector<QByteArray>{"PROPFIND / HTTP/1.1",
                                                   "PROPFIND /.well-known/caldav HTTP/1.1"}));
}

// A certificate Qt does not trust (here: self-signed) stops the request, with Qt's reason.
// (A TLS server for this only: Radicale in the tests speaks plain http.)
TEST(CalDavFailure, AnUntrustedCertificateIsRefusedAndHttpsNeverTurnsIntoHttp) {
  TempDir dir;
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      dir.file("key.pem") + " -out " + dir.file("cert.pem") + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
  QFile certFile(q(dir.file("cert.pem")));
  QFile keyFile(q(dir.file("key.pem")));
  ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
  tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
  auto* tlsServer = new QSslServer;
  tlsServer->setSslConfiguration(tls);
  Responder responder([](const QByteArray&) { return answer("207 Multi-Status", ""); }, false,
                      tlsServer);
  CalDavServer cal = client(responder.url("/cal/", "https"));
  const ServerError e = thrown([&] { cal.changesSince(""); });
  EXPECT_EQ(e.fault(), ServerFault::Certificate);
  EXPECT_STREQ(e.what(),
               "Das Zertifikat des Servers wurde abgelehnt: The certificate is self-signed, and "
               "untrusted.");
  EXPECT_TRUE(responder.seen().empty());

  // Trusted, the same server is talked to; its redirect to plain http (on this machine, where
  // http is allowed) is still not followed: https never turns into http.
  QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
  const QSslConfiguration before = trusting;
  trusting.addCaCertificate(tls.localCertificate());
  QSslConfiguration::setDefaultConfiguration(trusting);
  Responder plain(answer("207 Multi-Status", "<d:multistatus xmlns:d=\"DAV:\"/>"));
  auto* trustedServer = new QSslServer;
  trustedServer->setSslConfiguration(tls);
  Responder downgrading(
      [&](const QByteArray&) {
        return answer("307 Temporary Redirect", "",
                      "Location: " + QByteArray::fromStdString(plain.url()) + "\r\n");
      },
      false, trustedServer);
  CalDavServer trusted = client(downgrading.url("/cal/", "https"));
  const ServerError downgrade = thrown([&] { trusted.changesSince(""); });
  QSslConfiguration::setDefaultConfiguration(before);
  EXPECT_EQ(downgrade.fault(), ServerFault::Server);
  EXPECT_EQ(std::string(downgrade.what()), "Der Server leitet auf die unverschlüsselte Adresse " +
                                               plain.url() + " um; das wird nicht befolgt.");
  EXPECT_EQ(downgrading.seen(), std::vector<QByteArray>{"PROPFIND /cal/ HTTP/1.1"});
  EXPECT_TRUE(plain.seen().empty());
}

// Radicale behind a redirect: reading follows it, a write is not sent on.
TEST_F(CalDav, ReadsFollowARedirectAndWritesDoNot) {
  const auto cal = calendar("umgezogen");
  const std::string href = cal->hrefFor("a");
  const std::string tag = cal->put(href, event("a", "Anna"), "");
  Responder moved(answer(
      "301 Moved Permanently", "",
      "Location: " + QByteArray::fromStdString(server->collectionUrl("umgezogen")) + "\r\n"));
  CalDavServer viaRedirect(QUrl(q(moved.url("/alt/"))), q(server->user()), q(server->password()),
                           std::chrono::seconds(10));
  EXPECT_EQ(viaRedirect.changesSince("").entries, (std::vector<ServerEntry>{{href, tag}}));

  const ServerError write = thrown([&] { viaRedirect.put("/alt/b.ics", event("b", "Ben"), ""); });
  EXPECT_EQ(write.fault(), ServerFault::Server);
  EXPECT_EQ(std::string(write.what()), "Der Server leitet die Änderung nach " +
                                           server->collectionUrl("umgezogen") +
                                           " um; sie wurde nicht ausgeführt.");
  EXPECT_EQ(cal->changesSince("").entries.size(), 1u);
  EXPECT_EQ(moved.seen().back(), "PUT /alt/b.ics HTTP/1.1");
}

}  // namespace

}  // namespace test

}  // namespace tavik

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
