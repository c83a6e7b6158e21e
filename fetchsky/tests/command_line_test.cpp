// The three command-line forms, the request URLs they build and the service settings.
#include "fetchsky/command_line.h"

#include "test_support.h"

namespace {

FetchSettings local_settings() {
    FetchSettings s;
    s.gsc22_host = "http://gsc.test";
    s.vizier_host = "https://viz.test";
    s.eso_host = "http://eso.test";
    return s;
}

const std::string kVizierRegion =
    "&-order=I&-c=00%2050%2000%20%2D00%2015%2000&-c.eq=J2000&-oc.form=dec&-c.r=10.000";
const std::string kFitsRegion =
    "&-order=I&-c=00%2050%2000%20%2D00%2015%2000&-c.eq=J2000&-oc.form=sexa&-c.r=10.000";
const std::string kTsv = "https://viz.test/viz-bin/asu-tsv?-out.max=9999";
const std::string kPositions = "&-out.add=_RAJ,_DEJ";

} // namespace

TEST(QueryTexts, SexagesimalFieldsCutTowardZero) {
    struct Case {
        double ra, dec;
        const char* ra_text;
        const char* dec_text;
    } cases[] = {
        {12.5, -0.25, "00 50 00", "%2D00 15 00"},
        {0.0, 0.0, "00 00 00", "%2D00 00 00"}, // exactly 0 is sent with the minus sign
        {359.99999, 89.99999, "23 59 59", "%2B89 59 59"},
        {180.004, -45.50028, "12 00 00", "%2D45 30 01"},
        {360.0, -90.0, "24 00 00", "%2D90 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_ra_text(c.ra, " "), c.ra_text) << c.ra;
        EXPECT_EQ(query_dec_text(c.dec, " "), c.dec_text) << c.dec;
    }
    EXPECT_EQ(query_dec_text(0.0, "%3A"), "%2D00%3A00%3A00");
}

TEST(FetchCommandLine, CatalogueQueries) {
    struct Case {
        const char* line;
        FetchConverter converter;
        const char* result;
        std::string url;
    } cases[] = {
        // Text answers come as the tab-separated table with the computed J2000 position.
        {"12.5 -0.25 10.000 -2", FetchConverter::VizierTsv, "2mass.dat",
         kTsv + kVizierRegion + "&-c.u=arcmin&-source=II/246/out" + kPositions},
        {"12.5 -0.25 10.000 -u", FetchConverter::VizierTsv, "u2.dat",
         kTsv + kVizierRegion + "&-c.u=arcmin&-source=I/289/out&-out.all=1" + kPositions},
        {"12.5 -0.25 10.000 -cI/304/out cmc14.txt", FetchConverter::VizierTsv, "cmc14.txt",
         kTsv + kVizierRegion + "&-c.u=arcmin&-source=I/304/out" + kPositions},
        // The source's own options go on as options of the query (porla8's CMC14 download).
        {"12.5 -0.25 10.000 -cI/304/out&-out.all=1 cmc14.txt", FetchConverter::VizierTsv,
         "cmc14.txt", kTsv + kVizierRegion + "&-c.u=arcmin&-source=I/304/out&-out.all=1" + kPositions},
        // Characters that a query may not hold are encoded.
        {"12.5 -0.25 10.000 -cI/304/out#x\"<> cmc14.txt", FetchConverter::VizierTsv, "cmc14.txt",
         kTsv + kVizierRegion + "&-c.u=arcmin&-source=I/304/out%23x%22%3C%3E" + kPositions},
        // A radius wider than a hemisphere is sent as 90 degrees; other size texts as given.
        {"12.5 -0.25 10800 -2", FetchConverter::VizierTsv, "2mass.dat",
         "https://viz.test/viz-bin/asu-tsv?-out.max=9999&-order=I&-c=00%2050%2000%20%2D00%2015%2000"
         "&-c.eq=J2000&-oc.form=dec&-c.r=5400.000&-c.u=arcmin&-source=II/246/out" + kPositions},
        {"12.5 -0.25 5400 -2", FetchConverter::VizierTsv, "2mass.dat",
         "https://viz.test/viz-bin/asu-tsv?-out.max=9999&-order=I&-c=00%2050%2000%20%2D00%2015%2000"
         "&-c.eq=J2000&-oc.form=dec&-c.r=5400&-c.u=arcmin&-source=II/246/out" + kPositions},
        {"12.5 -0.25 10.000 -fI/304/out cmc14.txt", FetchConverter::FitsTable, "cmc14.txt",
         "https://viz.test/viz-bin/asu-fits?-out.max=9999" + kFitsRegion +
             "&-c.u=arcmin&-source=I/304/out"},
        {"12.5 0 10.000", FetchConverter::Gsc22, "gsc22.dat",
         "http://gsc.test/cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A00%3A00"
         "&r1=0&r2=10.000zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request"},
        {"12.5 0 10.000 -x", FetchConverter::Gsc22, "gsc22.dat", // unknown switch: GSC 2.2
         "http://gsc.test/cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A00%3A00"
         "&r1=0&r2=10.000zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request"},
        // Odd characters of a size text are encoded, not passed into the query.
        {"12.5 0 10&x=1", FetchConverter::Gsc22, "gsc22.dat",
         "http://gsc.test/cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A00%3A00"
         "&r1=0&r2=10%26x%3D1zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request"},
        // Only a whole number is bounded: a wide one with more text after it goes as typed.
        {"12.5 0 9000&x=1", FetchConverter::Gsc22, "gsc22.dat",
         "http://gsc.test/cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A00%3A00"
         "&r1=0&r2=9000%26x%3D1zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request"},
        {"12.5 0 9000", FetchConverter::Gsc22, "gsc22.dat",
         "http://gsc.test/cgi-bin/gsc22query.exe?ra=00%3A50%3A00&dec=%2D00%3A00%3A00"
         "&r1=0&r2=5400.000zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request"},
    };
    for (const auto& c : cases) {
        FetchJob job = parse_fetch_command_line(c.line, local_settings());
        EXPECT_EQ(job.error, "") << c.line;
        EXPECT_EQ(job.mode, FetchMode::CatalogueQuery) << c.line;
        EXPECT_EQ(job.converter, c.converter) << c.line;
        EXPECT_EQ(job.result_file, c.result) << c.line;
        EXPECT_EQ(job.url, c.url) << c.line;
        EXPECT_EQ(job.download_file, "temp.dat") << c.line;
        EXPECT_FALSE(job.want_percent) << c.line;
        EXPECT_FALSE(job.append) << c.line;
    }
}

TEST(FetchCommandLine, UsnoB1AsksForItsColumns) {
    FetchJob job = parse_fetch_command_line("12.5 -0.25 10.000 -b", local_settings());
    EXPECT_EQ(job.result_file, "b10.dat");
    const std::string head =
        kTsv + kVizierRegion + "&-c.u=arcmin&-c.geom=r&-source=I/284/out" +
        "&-out=USNO-B1.0&-out=Tycho-2&-out=RAJ2000&-sort=RAJ2000";
    EXPECT_EQ(job.url.substr(0, head.size()), head);
    EXPECT_EQ(job.url.substr(job.url.size() - 38), "&-out=Ixi&-out=Ieta&-out.add=_RAJ,_DEJ");
}

TEST(FetchCommandLine, EsoQueryAndPlainDownload) {
    FetchJob eso = parse_fetch_command_line(
        "-ga !ra=00+50+00.0&dec=%2D00+15+00&object=&radmax=10.00 eso_a2.dat", local_settings());
    EXPECT_EQ(eso.error, "");
    EXPECT_EQ(eso.mode, FetchMode::EsoQuery);
    EXPECT_EQ(eso.url, "http://eso.test/skycat/servers/usnoa_res?catalogue=usnoa&epoch=2000.0"
                       "&chart=0&ra=00+50+00.0&dec=%2D00+15+00&object=&radmax=10.00"
                       "&magbright=0&magfaint=100.&format=1&sort=mr&nout=1000");
    // The answer is fetched whole into temp.dat and its rows appended to eso_a2.dat.
    EXPECT_EQ(eso.download_file, "temp.dat");
    EXPECT_FALSE(eso.append);
    EXPECT_EQ(eso.result_file, "eso_a2.dat");
    EXPECT_EQ(eso.converter, FetchConverter::EsoTable);

    FetchJob plain = parse_fetch_command_line("https://example.org/a/tycho2.dat t2.dat 123456",
                                              local_settings());
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.mode, FetchMode::PlainDownload);
    EXPECT_EQ(plain.url, "https://example.org/a/tycho2.dat");
    EXPECT_EQ(plain.download_file, "t2.dat");
    EXPECT_EQ(plain.estimate, 123456);
    EXPECT_FALSE(plain.append);
    EXPECT_TRUE(plain.want_percent);
    EXPECT_EQ(plain.converter, FetchConverter::None);
}

TEST(FetchCommandLine, RefusedLines) {
    const char* lines[] = {
        "",                                       // nothing at all
        "http://x/y",                             // no output file
        "http://x/y ../evil.dat 10",              // climbs out of the working folder
        "http://x/y /etc/passwd 10",              // absolute
        "http://x/y sub\\file.dat 10",            // folder part, Windows style
        "http://x/y c:file.dat 10",               // drive
        "12.5 -0.25 10.000 -cI/304/out",          // -c without its output file
        "12.5 -0.25 10.000 -c x.txt",             // -c without a source
        "12.5 -0.25 10.000 -fI/304/out ../x.txt", // named output with a folder part
        "400 0 10",                               // right ascension outside 0..360
        "12 -91 10",                              // declination outside -90..90
        "nan 0 10",
        "-ga !", // empty archive query
    };
    for (const char* line : lines)
        EXPECT_NE(parse_fetch_command_line(line, local_settings()).error, "") << line;
}

TEST(FetchSettingsFile, HostsAndVizierOverride) {
    ScratchFolder dir;
    write_file(dir / "porla.dat", "SCOPE=1\r\n"
                                  "vizier=http://first.test/viz-bin/VizieR\r\n"
                                  "VIZIER=http://mirror.test/viz-bin/VizieR trailing words\r\n"
                                  "GSC22_HOST=127.0.0.1:8080\n"
                                  "ESO_HOST=https://eso.mirror.test/\n");
    FetchSettings s = read_fetch_settings(dir / "porla.dat");
    EXPECT_EQ(s.vizier_base, "http://mirror.test/viz-bin/VizieR"); // the last one wins
    EXPECT_EQ(s.gsc22_host, "http://127.0.0.1:8080");
    EXPECT_EQ(s.eso_host, "https://eso.mirror.test");
    EXPECT_EQ(s.vizier_host, FetchSettings{}.vizier_host);

    FetchJob fits = parse_fetch_command_line("12.5 -0.25 10.000 -fI/304/out x.txt", s);
    EXPECT_EQ(fits.url.rfind("http://mirror.test/viz-bin/asu-fits?-out.max=9999&-order=I", 0), 0u);
    FetchJob table = parse_fetch_command_line("12.5 -0.25 10.000 -2", s);
    EXPECT_EQ(table.url.rfind("http://mirror.test/viz-bin/asu-tsv?-out.max=9999&-order=I", 0), 0u);

    FetchSettings none = read_fetch_settings(dir / "missing.dat");
    EXPECT_EQ(none.vizier_base, "");
    EXPECT_EQ(none.gsc22_host, FetchSettings{}.gsc22_host);
}

TEST(RedactUrl, PasswordsNeverReachTheLog) {
    EXPECT_EQ(redact_url("https://ann:secret@host.test/a?b=c@d"), "https://***@host.test/a?b=c@d");
    EXPECT_EQ(redact_url("http://host.test/a@b"), "http://host.test/a@b");
    EXPECT_EQ(redact_url("12.5 0 10"), "12.5 0 10");
}
