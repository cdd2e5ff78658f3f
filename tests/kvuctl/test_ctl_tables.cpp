// list as people and scripts read it: rows in counting order, an error never in a data column,
// and --terse lines that cut and awk split on colons.

#include <gtest/gtest.h>

#include <memory>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

struct Device {
    std::string tty;
    std::string usbPath;  // empty: not listed, named with --port
    std::string serial = "KVN001";
    std::vector<std::string> extra = {};
};

// The first cell of each line (the port), without the folder.
std::vector<std::string> portsOf(const std::string& out, const Bench& bench, bool header) {
    std::vector<std::string> ports;
    std::vector<std::string> lines = splitLines(out);
    for (std::size_t i = header ? 1 : 0; i < lines.size(); ++i) {
        std::string port = lines[i].substr(0, lines[i].find_first_of(" :"));
        const std::string dev = bench.dev.string() + "/";
        ports.push_back(port.starts_with(dev) ? port.substr(dev.size()) : port);
    }
    return ports;
}

// A table row's cells: the columns stand two spaces apart at least.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < row.size()) {
        std::size_t end = row.find("  ", at);
        if (end == std::string::npos) {
            end = row.size();
        }
        cells.push_back(row.substr(at, end - at));
        at = row.find_first_not_of(' ', end);
        if (at == std::string::npos) {
            break;
        }
    }
    return cells;
}

struct OrderCase {
    const char* name;
    std::vector<Device> devices;
    std::vector<std::string> args;  // after "list"; "{ports}" names every device with -p
    std::vector<std::string> order;
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c) {
    return os << c.name;
}

class CtlListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CtlListOrder, RowsComeInCountingOrder) {
    const OrderCase& c = GetParam();
    Bench bench(std::string("order-") + c.name);
    std::vector<std::unique_ptr<Sim>> sims;
    std::vector<std::string> args;
    for (const Device& d : c.devices) {
        sims.push_back(std::make_unique<Sim>());
        ASSERT_TRUE(sims.back()->start(bench, d.tty, d.serial, d.extra, d.usbPath));
    }
    for (const std::string& a : c.args) {
        if (a == "{ports}") {
            for (const auto& sim : sims) {
                args.insert(args.end(), {"-p", sim->port()});
            }
        } else {
            args.push_back(a);
        }
    }
    args.push_back("list");
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{}, {"--no-query"}, {"-t"}, {"-t", "--no-query"}}) {
        std::vector<std::string> run = args;
        run.insert(run.end(), form.begin(), form.end());
        const CtlResult r = runCtl(bench, run);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const bool terse = !form.empty() && form[0] == "-t";
        EXPECT_EQ(portsOf(r.out, bench, !terse), c.order) << r.out;
    }
}

const OrderCase kOrders[] = {
    // By the hub socket when known: 1-2.2 before 1-2.10, whatever the port.
    {"by_location",
     {{"ttyACM2", "1-2.10"}, {"ttyACM10", "1-2.2"}, {"ttyACM3", "1-2.3"}},
     {},
     {"ttyACM10", "ttyACM3", "ttyACM2"}},
    // Without a location, by the port: ttyACM2 before ttyACM10.
    {"by_port",
     {{"ttyACM10", ""}, {"ttyACM2", ""}, {"ttyACM9", ""}},
     {"{ports}"},
     {"ttyACM2", "ttyACM9", "ttyACM10"}},
    {"located_first",
     {{"ttyACM1", ""}, {"ttyACM20", "1-1.4"}, {"ttyACM3", "1-1.12"}},
     {"{ports}"},
     {"ttyACM20", "ttyACM3", "ttyACM1"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlListOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

// A device that does not answer has its row: the data columns blank, the reason under STATUS,
// the error on standard error. --terse escapes the colon a value holds.
TEST(CtlListCells, ErrorsStayOutOfTheDataColumns) {
    Bench bench("list-cells");
    Sim good;
    Sim mute;
    ASSERT_TRUE(good.start(bench, "ttyACM1", "KV:01%", {}, "1-1.1"));
    ASSERT_TRUE(mute.start(bench, "ttyACM2", "KVM002", {"--silent"}, "1-1.2"));

    const CtlResult table = runCtl(bench, {"--timeout", "0.5", "list"});
    EXPECT_EQ(table.status, 1) << table.out << table.err;
    const std::vector<std::string> rows = splitLines(table.out);
    ASSERT_EQ(rows.size(), 3u) << table.out;
    using Cells = std::vector<std::string>;
    EXPECT_EQ(cellsOf(rows[0]),
              (Cells{"PORT", "LOCATION", "FIRMWARE", "MCU ID", "SERIAL", "STATUS"}));
    EXPECT_EQ(cellsOf(rows[1]), (Cells{good.port(), "1-1.1", "1.0.0", "0001", "KV:01%", "ok"}));
    EXPECT_EQ(cellsOf(rows[2]), (Cells{mute.port(), "1-1.2", "-", "-", "-", "no answer"}));
    EXPECT_EQ(table.out.find("version query"), std::string::npos) << table.out;
    EXPECT_NE(table.err.find("kvuctl: " + mute.port() + ": no answer to the version query\n"),
              std::string::npos)
        << table.err;

    const CtlResult terse = runCtl(bench, {"--timeout", "0.5", "list", "--terse"});
    EXPECT_EQ(terse.status, 1) << terse.out << terse.err;
    EXPECT_EQ(terse.out, good.port() + ":1-1.1:1.0.0:0001:KV%3A01%25:ok\n" + mute.port() +
                             ":1-1.2::::no answer\n");
    EXPECT_NE(terse.err.find("no answer to the version query"), std::string::npos) << terse.err;

    const CtlResult ports = runCtl(bench, {"list", "-t", "--no-query"});
    EXPECT_EQ(ports.out, good.port() + ":1-1.1\n" + mute.port() + ":1-1.2\n");

    const CtlResult both = runCtl(bench, {"-j", "list", "-t"});
    EXPECT_EQ(both.status, 2) << both.out << both.err;
}

}  // namespace
}  // namespace kvu::ctl::test
