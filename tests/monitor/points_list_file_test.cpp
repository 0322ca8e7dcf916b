// Points-list files: the written bytes, reading them back, and files that
// must fail without touching the table.
#include "monitor/points_list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging.h"
#include "monitor/monitor_list.h"

namespace {

// Binary mode keeps every octet as written, so saved files compare byte for byte with the golden
// files, with no newline translation.
std::string ReadFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// complete before the next step reads or loads it.
void WriteFile(const std::string& sPath, const std::string& sText) {
    std::ofstream(sPath, std::ios::binary) << sText;
}

// OSTREL_SOURCE_DIR joins the literal path, so golden files are read from the source tree while
// the test's own output files go to the current directory.
std::string Golden(const std::string& sName) {
    return ReadFile(OSTREL_SOURCE_DIR "/tests/monitor/golden/" + sName);
}

// Every box shown while it lives; boxes answer OK.
class BoxCapture {
public:
    // Every box text is recorded, and the sink answers IDOK so the code that shows the box carries
    // on as if it were confirmed; the int argument is ignored.
    BoxCapture() {
        SetMessageBoxSink([this](const std::string& sText, int) {
            vBoxes.push_back(sText);
            return IDOK;
        });
    }
    // Clearing the sink on destruction limits the capture to one scope, so later loads show boxes
    // the normal way.
    ~BoxCapture() { SetMessageBoxSink(nullptr); }
    std::vector<std::string> vBoxes;
};

// One text per row, "network|device|type|instance|cells..."; then the device records.
std::string Describe(const CMonitorList& table) {
    // Each cell is followed by '|', so with eight columns a row reads like "BACnet
    // IP|1|Analog-input|1|No-Data|No-Data|No-Data|No-Data|" before its newline.
    std::string s;
    for (size_t r = 0; r < table.RowCount(); r++) {
        for (size_t c = 0; c < table.ColumnCount(); c++)
            s += table.CellText(r, c) + "|";
        s += "\n";
    }
    for (const auto& d : table.m_PointList.vDevices) {
        char sLine[160];
        std::snprintf(sLine, sizeof sLine,
                      "%d/%u/%d ip %u.%u.%u.%u mac %02X%02X%02X%02X%02X%02X sadr", d->iDeviceID,
                      d->iNetwork, NetworkTypeCode(d->iNetworkType), d->cIPAddress[0],
                      d->cIPAddress[1], d->cIPAddress[2], d->cIPAddress[3], d->cMACAddress[0],
                      d->cMACAddress[1], d->cMACAddress[2], d->cMACAddress[3], d->cMACAddress[4],
                      d->cMACAddress[5]);
        s += sLine;
        // Only the first cSADRLength octets are printed, each in decimal after a space, so zero
        // octets still show and an empty SADR leaves the line ending in "sadr".
        for (int i = 0; i < d->cSADRLength; i++)
            s += " " + std::to_string(d->cSADR[i]);
        s += "\n";
    }
    return s;
}

const uint8_t kIP[4] = {192, 168, 1, 20};

// Spaces become underscores and letters become lower case.
TEST(PointsListFile, AttributeNamesFollowTheCaptions) {
    EXPECT_EQ(MakeXmlAttributeName("Instance Number"), "instance_number");
    EXPECT_EQ(MakeXmlAttributeName("MAC Address"), "mac_address");
    EXPECT_EQ(MakeXmlAttributeName("Device"), "device");
}

// Tables built by hand are written byte for byte as the golden files, and
// the golden files load back into tables that are written the same again.
TEST(PointsListFile, GoldenFiles) {
    struct Case {
        const char* sFile;
        std::function<void(CMonitorList&)> build;
    };
    // The skeleton case drops both default property columns and adds no point, so its file holds
    // only the empty structure.
    const Case cases[] = {
        {"skeleton.xml", [](CMonitorList& t) { t.ApplySelectedProperties({}); }},
        {"ip.xml",
         [](CMonitorList& t) {
             const uint8_t ip2[4] = {10, 0, 0, 9};
             const uint8_t sadr[2] = {'A', 'B'};
             t.AddPropertyColumn(77);
             t.AddPoint(1001, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 2, 5);
             t.AddPoint(1001, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1);
             // This point names another network and carries a two-octet SADR, so its device record
             // differs from device 1001's in every address field.
             t.AddPoint(4194302, 65535, NetworkType::kIP, ip2, nullptr, sadr, 2, 8, 4194302);
         }},
        {"ethernet.xml",
         [](CMonitorList& t) {
             const uint8_t mac1[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
             const uint8_t mac2[6] = {0x02, 0, 0, 0, 0, 0x01};
             const uint8_t sadr[1] = {0x0A};
             t.AddPoint(20, 0, NetworkType::kEthernet, nullptr, mac1, nullptr, 0, 4, 7);
             t.AddPoint(21, 12, NetworkType::kEthernet, nullptr, mac2, sadr, 1, 19, 0);
         }},
        {"mstp.xml",
         [](CMonitorList& t) {
             // The remaining five octets are zero-initialised, so only the first octet of each
             // MS/TP address is set.
             const uint8_t mac1[6] = {0x0A};
             const uint8_t mac2[6] = {0x7F};
             t.AddPropertyColumn(117);
             t.AddPoint(33, 0, NetworkType::kMSTP, nullptr, mac1, nullptr, 0, 3, 2);
             t.AddPoint(34, 0, NetworkType::kMSTP, nullptr, mac2, nullptr, 0, 5, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sFile);
        CMonitorList built;
        c.build(built);
        // The same out.xml is overwritten for every case, and its bytes must equal the golden file
        // exactly.
        ASSERT_TRUE(built.SaveMonitorList("out.xml"));
        EXPECT_EQ(ReadFile("out.xml"), Golden(c.sFile));
        CMonitorList loaded;
        // The second argument is the quiet flag; false means a failure would show a box.
        ASSERT_TRUE(loaded.LoadMonitorList(
            OSTREL_SOURCE_DIR "/tests/monitor/golden/" + std::string(c.sFile), false));
        // The skeleton has no columns, and a loaded table always has the defaults.
        if (std::string(c.sFile) != "skeleton.xml") {
            // Matching Describe texts mean the loaded rows, cells and device records equal the
            // hand-built ones.
            EXPECT_EQ(Describe(loaded), Describe(built));
            // Saving the loaded table must reproduce the golden bytes, so loading and then saving
            // changes nothing.
            ASSERT_TRUE(loaded.SaveMonitorList("again.xml"));
            EXPECT_EQ(ReadFile("again.xml"), Golden(c.sFile));
        }
    }
}

// SADR octets of every value, zeros and markup characters included, come
// back as written, and the rest of the file stays readable.
TEST(PointsListFile, SADROctetsRoundTrip) {
    std::vector<std::vector<uint8_t>> vSADRs = {{0x27, 0x26, 0x3C, 0x80, 0x01},
                                                {0xC0, 0xA8, 0x00, 0x14, 0xBA, 0xC0},
                                                {0x00},
                                                {0x22, 0x3E, 0x20, 0x09, 0x0D, 0x0A}};
    // Consecutive runs of kMaxSADRLength octets starting at 1 cover every value up to 0xFF once,
    // the last run possibly shorter; zero appears in the fixed lists above.
    for (int first = 1; first <= 0xFF; first += kMaxSADRLength) {
        std::vector<uint8_t> v;
        for (int o = first; o <= 0xFF && o < first + kMaxSADRLength; o++)
            v.push_back(uint8_t(o));
        vSADRs.push_back(v);
    }
    CMonitorList table;
    for (size_t i = 0; i < vSADRs.size(); i++) {
        // The index serves as the device ID, so every SADR gets its own device record and none are
        // merged.
        ASSERT_TRUE(table.AddPoint(static_cast<int32_t>(i), 5, NetworkType::kIP, kIP, nullptr,
                                   vSADRs[i].data(), static_cast<uint8_t>(vSADRs[i].size()), 0, 1));
    }
    ASSERT_TRUE(table.SaveMonitorList("sadr.xml"));
    CMonitorList loaded;
    ASSERT_TRUE(loaded.LoadMonitorList("sadr.xml", false));
    ASSERT_EQ(loaded.m_PointList.vDevices.size(), vSADRs.size());
    EXPECT_EQ(Describe(loaded), Describe(table));
}

// The input holds a settings block, a repeated property 77, a property without an id, foreign
// elements and a point with network_type 2; none of these adds a column, row or device.
TEST(PointsListFile, LoadingOrdersRowsAndColumns) {
    WriteFile("in.xml",
              "<object_list><settings><x/></settings><properties>\n"
              "<property id='77' /><property id='117' /><property id='77' /><property />"
              "<other id='79' />\n"
              "</properties><object>\n"
              "<point device='1' network='0' network_type='0' ip_address='1.2.3.4' "
              "object_type='0' instance_number='1' />\n"
              "<point device='2' network='0' network_type='2' object_type='0' "
              "instance_number='1' />\n"
              "<other device='3' network_type='0' ip_address='1.2.3.4' />\n"
              "<point device='4' network='0' network_type='3' mac_address='1' "
              "object_type='1' instance_number='9' />\n"
              "</object></object_list>\n");
    CMonitorList table;
    ASSERT_TRUE(table.LoadMonitorList("in.xml", false));
    // The defaults come first, then 77 and 117 once each in file order.
    EXPECT_EQ(table.m_PropertyIDs, (std::vector<uint8_t>{103, 85, 77, 117}));
    // Rows are in reverse file order because new rows go on top, while device records keep file
    // order; the MS/TP mac_address '1' sets only the first octet.
    EXPECT_EQ(Describe(table),
              "BACnet MSTP|4|Analog-output|9|No-Data|No-Data|No-Data|No-Data|\n"
              "BACnet IP|1|Analog-input|1|No-Data|No-Data|No-Data|No-Data|\n"
              "1/0/0 ip 1.2.3.4 mac 000000000000 sadr\n"
              "4/0/3 ip 0.0.0.0 mac 010000000000 sadr\n");
}

// Numbers saturate before they are narrowed; texts that give no number read as 0.
TEST(PointsListFile, AttributeNumbers) {
    struct Case {
        const char* sAttributes;
        const char* sDevice;  // as Describe writes the device
    };
    // Traced: 99999999999 saturates at 2147483647; network 70000 fits in 32 bits and narrows to
    // 70000 - 65536 = 4464; 99999999999 first saturates and then narrows to 65535; ' -1' narrows
    // to 65535; ip octets 300 and -1 become 44 and 255, and a missing octet becomes 0.
    const Case cases[] = {
        {"device='99999999999' network='70000' network_type='0' ip_address='300.-1.2'",
         "2147483647/4464/0 ip 44.255.2.0 mac 000000000000 sadr"},
        {"device='-' network=' -1' network_type='0' ip_address='x'",
         "0/65535/0 ip 0.0.0.0 mac 000000000000 sadr"},
        {"device=' +12abc' network='99999999999' network_type='1' mac_address='a:BC:123:4'",
         "12/65535/1 ip 0.0.0.0 mac 0ABC12000000 sadr"},
        {"device='-99999999999' network_type=' 3' mac_address='fff' cSADR='12345678901'",
         "-2147483648/0/3 ip 0.0.0.0 mac FF0000000000 sadr"},
    };
    for (const Case& c : cases) {
        WriteFile("n.xml", std::string("<object_list><properties/><object><point ") +
                               c.sAttributes + " /></object></object_list>");
        CMonitorList table;
        ASSERT_TRUE(table.LoadMonitorList("n.xml", false)) << c.sAttributes;
        const std::string sText = Describe(table);
        // The row line is skipped and only the device record is compared.
        EXPECT_EQ(sText.substr(sText.find('\n') + 1), std::string(c.sDevice) + "\n")
            << c.sAttributes;
    }
}

// Files that cannot be read down to their points leave the table as it was;
// the box tells TinyXML's error unless the load is quiet.
TEST(PointsListFile, FailedLoadsLeaveTheTable) {
    // A FIFO, a directory, a sparse file, deep nesting and hidden nesting are all refused with the
    // same "Failed to open file" box, so none of them reaches the parser.
    mkfifo("fifo.xml", 0600);
    std::filesystem::create_directory("folder.xml");
    {
        const int fd = open("huge.xml", O_WRONLY | O_CREAT, 0600);
        // ftruncate only extends the size without writing data, so the 20 GiB file costs almost no
        // disk space.
        ASSERT_EQ(ftruncate(fd, 20LL * 1024 * 1024 * 1024), 0);
        close(fd);
    }
    std::string sDeep;
    // One hundred thousand open tags and no closing ones.
    for (int i = 0; i < 100000; i++)
        sDeep += "<a>";
    WriteFile("deep.xml", sDeep);
    // TinyXML reads "&#x' q=\" x;" as one reference: the nesting is past the
    // quote that seems to stay open.
    for (int iLevels : {300, 1000000}) {
        std::string sText = "<object_list b='&#x' q=\" x;'>";
        for (int i = 0; i < iLevels; i++)
            sText += "<point>";
        WriteFile("hidden" + std::to_string(iLevels) + ".xml", sText);
    }
    const std::string kUnopened =
        "Error could not load the monitoring list\nError #2: Failed to open file\nRow #0, Col: 0";
    struct Case {
        const char* sName;
        std::string sText;  // written to the file unless empty
        std::string sBox;   // empty: no box
    };
    // The last three files parse as XML but lack the properties, object or object_list element, so
    // they fail without showing any box even when not quiet.
    const Case cases[] = {
        {"missing.xml", "", kUnopened},
        {"fifo.xml", "", kUnopened},
        {"folder.xml", "", kUnopened},
        {"huge.xml", "", kUnopened},
        {"deep.xml", "", kUnopened},
        {"hidden300.xml", "", kUnopened},
        {"hidden1000000.xml", "", kUnopened},
        {"empty.xml", " \n",
         "Error could not load the monitoring list\nError #12: Error document empty.\nRow #0, Col: "
         "0"},
        {"endtag.xml", "<object_list>\n  <properties></propertie>\n</object_list>\n",
         "Error could not load the monitoring list\nError #8: Error reading end tag.\nRow #2, Col: "
         "15"},
        {"attribute.xml", "<object_list>\n<object><point device=1' /></object></object_list>",
         "Error could not load the monitoring list\nError #6: Error reading Attributes.\nRow #2, "
         "Col: 24"},
        {"noproperties.xml", "<object_list><object></object></object_list>", ""},
        {"noobject.xml", "<object_list><properties><property id='77'/></properties></object_list>",
         ""},
        {"otherroot.xml", "<points><properties/><object/></points>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        if (!c.sText.empty())
            WriteFile(c.sName, c.sText);
        // Each file is loaded once with the box allowed and once quietly.
        for (bool bQuiet : {false, true}) {
            CMonitorList table;
            // The extra column 117 and the point make any partial change from a failed load show
            // in Describe or m_PropertyIDs.
            table.AddPropertyColumn(117);
            ASSERT_TRUE(table.AddPoint(5, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
            const std::string sBefore = Describe(table);
            // A fresh capture each time means only this load's boxes are counted.
            BoxCapture boxes;
            EXPECT_FALSE(table.LoadMonitorList(c.sName, bQuiet));
            EXPECT_EQ(Describe(table), sBefore);
            EXPECT_EQ(table.m_PropertyIDs, (std::vector<uint8_t>{103, 85, 117}));
            if (bQuiet || c.sBox.empty()) {
                // The streamed message is evaluated only when the expectation fails, that is when
                // the vector is not empty, so at(0) always finds an element.
                EXPECT_TRUE(boxes.vBoxes.empty()) << boxes.vBoxes.at(0);
            } else {
                EXPECT_EQ(boxes.vBoxes, std::vector<std::string>{c.sBox});
            }
        }
    }
    // An empty path fails as well.
    EXPECT_FALSE(CMonitorList().LoadMonitorList("", false));
}

// The depth of the document TinyXML builds from the text.
int ParsedDepth(const std::string& sText) {
    // TIXML_ENCODING_LEGACY makes TinyXML treat each octet as one character, whatever its value.
    TiXmlDocument doc;
    doc.Parse(sText.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    // The lambda is held in a std::function so that it can call itself.
    std::function<int(const TiXmlNode&)> depth = [&](const TiXmlNode& node) {
        int iDeepest = 0;
        for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
            iDeepest = std::max(iDeepest, depth(*child));
        // Only elements count as a level, so text, comments and declarations add nothing; the
        // document node is not an element, so "<a></a><b><c></c></b>" gives 2.
        return node.ToElement() ? iDeepest + 1 : iDeepest;
    };
    return depth(doc);
}

// The nesting count follows the parser through every kind of markup, and
// through references that run over quotes and tags up to the next ';'.
TEST(PointsListFile, NestingDepthFollowsTheParser) {
    struct Case {
        std::string sText;
        int iDepth;
    };
    // Example: in "<a><b/><c x='<d><e>'></c></a>", b and c sit inside a and the tags in the
    // attribute value are text, so the depth is 2.
    const Case cases[] = {
        {"<a><b/><c x='<d><e>'></c></a>", 2},
        {"<a><!-- <b><c> --><b><c/></b></a>", 3},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<a><!DOCTYPE x <b>><b></b></a>", 2},
        {"<?xml version='1.0 >' ?><a><b></b></a>", 2},
        {"<?XML VERSION='&#x' q=\"x;'><a><b>", 2},
        {"<a></a><b><c></c></b>", 2},
        {"<a b=c'><d><e><f>", 1},  // a stray quote ends the parse
        {"<a>\xF0</a><a><a>", 2},  // one octet per character, whatever the encoding
        {"<a b='&#x' q=\" x;'><a b='&#x' q=\" x;'><a>", 3},
        {"<a b='&#' c='#12;'><a b='&#' c='#12;'><a>", 3},
        {"<a>&#x</a>x;<a>&#x</a>xa0;<a>&#38;&lt;</a>", 3},
        {"<a b='&#x' q=\" g;'><a><a>", 1},  // no hexadecimal digits before ';'
        {"<a>&#x<a><a>", 1},                // no ';' at all
        {"<a b='&#x41;' c=\"&#65;&quot;\"><a x='&apos;'>&amp;<a/></a></a>", 3},
        {std::string("<a><b>\0<c><d>", 13), 2},  // the parser stops at a NUL
    };
    // Requiring the same number from XmlNestingDepth and from TinyXML ties the nesting count to
    // what the parser actually builds.
    for (const Case& c : cases) {
        EXPECT_EQ(XmlNestingDepth(c.sText), c.iDepth) << c.sText;
        EXPECT_EQ(ParsedDepth(c.sText), c.iDepth) << c.sText;
    }
}

// The old file stays whole when the new one cannot be written.
TEST(PointsListFile, FailedSaveKeepsTheOldFile) {
    CMonitorList table;
    // Fifty points make the file longer than the 1000-byte limit set below.
    for (int i = 0; i < 50; i++)
        ASSERT_TRUE(table.AddPoint(i, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    WriteFile("points.xml", "old contents\n");
    // The previous limit is kept so that it can be restored right after the save.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous;
    // Only the soft limit is lowered, so the old limit can be set again.
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool bSaved = table.SaveMonitorList("points.xml");
    // The limit and the handler are restored before any expectation, so later writes in this test
    // are not cut short.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(ReadFile("points.xml"), "old contents\n");
    // No temporary file is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().filename().string().rfind("points.xml.", 0), 0u) << entry.path();
    // A file that cannot be created, and no path at all.
    EXPECT_FALSE(table.SaveMonitorList("no/such/folder/points.xml"));
    // An empty path also fails.
    EXPECT_FALSE(table.SaveMonitorList(""));
    // With the limit restored, the same save succeeds and replaces the old contents.
    EXPECT_TRUE(table.SaveMonitorList("points.xml"));
    EXPECT_NE(ReadFile("points.xml"), "old contents\n");
}

}  // namespace
