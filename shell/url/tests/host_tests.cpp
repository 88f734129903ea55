// Table tests of the host parser, grouped by host kind, through the whole
// URL parser (so each row also checks the serialisation and round trip),
// and a few direct tests of the host parser's parts.
#include "host.hpp"
#include "idna.hpp"
#include "ipv4.hpp"
#include "ipv6.hpp"
#include "punycode.hpp"
#include "test_support.hpp"

namespace shell::test {
namespace {

// host_domain
const UrlCase host_domain_cases[] = {
    {"http://ExAmPlE.CoM"sv, none, "http://example.com/"sv},
    {"http://www.foo\343\200\202bar.com"sv, none, "http://www.foo.bar.com/"sv},
    {"http://\357\274\247\357\275\217.com"sv, none, "http://go.com/"sv},
    {"http://\344\275\240\345\245\275\344\275\240\345\245\275"sv, none, "http://xn--6qqa088eba/"sv},
    {"https://fa\303\237.ExAmPlE/"sv, none, "https://xn--fa-hia.example/"sv},
    {"https://b\303\274cher.example/"sv, none, "https://xn--bcher-kva.example/"sv},
    {"https://B\303\234CHER.example/"sv, none, "https://xn--bcher-kva.example/"sv},
    {"https://xn--bcher-kva.example/"sv, none, "https://xn--bcher-kva.example/"sv},
    {"https://xn--BCHER-KVA.example/"sv, none, "https://xn--bcher-kva.example/"sv},
    {"ftp://%e2%98%83"sv, none, "ftp://xn--n3h/"sv},
    {"https://%e2%98%83"sv, none, "https://xn--n3h/"sv},
    {"http://GOO\342\200\213\342\201\240\357\273\277goo.com"sv, none, "http://googoo.com/"sv},
    {"http://a\302\255b/"sv, none, "http://ab/"sv},
    {"http://www/foo%2Ehtml"sv, none, "http://www/foo%2Ehtml"sv},
    {"http://./"sv, none, "http://./"sv},
    {"http://../"sv, none, "http://../"sv},
    {"http://a..b/"sv, none, "http://a..b/"sv},
    {"http://ab--c.com/"sv, none, "http://ab--c.com/"sv},
    {"http://-x.com/"sv, none, "http://-x.com/"sv},
    {"http://x-.com/"sv, none, "http://x-.com/"sv},
    {"http://ab--\303\274.com/"sv, none, "http://xn--ab---3ra.com/"sv},
    {"http://-\303\274.com/"sv, none, "http://xn----eha.com/"sv},
    {"http://\303\274-.com/"sv, none, "http://xn----dha.com/"sv},
    {"http://a_\303\274.com/"sv, none, "http://xn--a_-yka.com/"sv},
    {"http://!\"$&'()*+,-.;=_`{}~/"sv, none, "http://!\"$&'()*+,-.;=_`{}~/"sv},
    {"http://xn--zca.xn--zca/"sv, none, "http://xn--zca.xn--zca/"sv},
    {"http://\357\254\203.com/"sv, none, "http://ffi.com/"sv},
    {"http://\342\223\226\342\223\236.com/"sv, none, "http://go.com/"sv},
    {"http://a\314\201.com/"sv, none, "http://xn--1ca.com/"sv},
    {"http://\327\220\327\221.com/"sv, none, "http://xn--4dbc.com/"sv},
    {"http://xn--4db.com/"sv, none, "http://xn--4db.com/"sv},
    {"http://\360\237\222\251.la/"sv, none, "http://xn--ls8h.la/"sv},
    {"http://xn--ls8h.la/"sv, none, "http://xn--ls8h.la/"sv},
    {"http://\302\241.com/"sv, none, "http://xn--7a.com/"sv},
    {"http://ab\342\200\221c/"sv, none, "http://xn--abc-rn0a/"sv},
    {"http://\357\274\215/"sv, none, "http://-/"sv},
    {"http://\302\275/"sv, none, "http://xn--12-c6t/"sv},
    {"http://xn--hwd/"sv, none, "http://xn--hwd/"sv},
    {"http://=\314\270/"sv, none, "http://xn--1ch/"sv},
    {"http://<\314\270/"sv, none, "http://xn--gdh/"sv},
    {"http://\320\277\321\200\320\270\320\274\320\265\321\200.\321\200\321\204/"sv, none, "http://xn--e1afmkfd.xn--p1ai/"sv},
    {"http://xn--e1afmkfd.xn--p1ai/"sv, none, "http://xn--e1afmkfd.xn--p1ai/"sv},
    {"http://\343\203\211\343\203\241\343\202\244\343\203\263.\343\203\206\343\202\271\343\203\210/"sv, none, "http://xn--eckwd4c7c.xn--zckzah/"sv},
    {"http://a.b.c.d.e.f.g/"sv, none, "http://a.b.c.d.e.f.g/"sv},
    {"http://%41.com/"sv, none, "http://a.com/"sv},
    {"http://%C3%BC.com/"sv, none, "http://xn--tda.com/"sv},
};

// host_ipv4
const UrlCase host_ipv4_cases[] = {
    {"http://192.0x00A80001"sv, none, "http://192.168.0.1/"sv},
    {"http://%30%78%63%30%2e%30%32%35%30.01"sv, none, "http://192.168.0.1/"sv},
    {"http://%30%78%63%30%2e%30%32%35%30.01%2e"sv, none, "http://192.168.0.1/"sv},
    {"http://\357\274\220\357\274\270\357\275\203\357\274\220\357\274\216\357\274\220\357\274\222\357\274\225\357\274\220\357\274\216\357\274\220\357\274\221"sv, none, "http://192.168.0.1/"sv},
    {"http://1.2.3.4/"sv, "http://other.com/"sv, "http://1.2.3.4/"sv},
    {"http://0..0x300/"sv, none, none},
    {"http://0..0x300./"sv, none, none},
    {"http://0x7f.0.0.1"sv, none, "http://127.0.0.1/"sv},
    {"http://0x.0x.0"sv, none, "http://0.0.0.0/"sv},
    {"http://0x.0x.0."sv, none, "http://0.0.0.0/"sv},
    {"http://1.2.3.4."sv, none, "http://1.2.3.4/"sv},
    {"http://foo.0x"sv, none, none},
    {"http://foo.09.."sv, none, "http://foo.09../"sv},
    {"http://0x7F.1/"sv, none, "http://127.0.0.1/"sv},
    {"http://017700000001/"sv, none, "http://127.0.0.1/"sv},
    {"http://2130706433/"sv, none, "http://127.0.0.1/"sv},
    {"http://127.1/"sv, none, "http://127.0.0.1/"sv},
    {"http://127.0.1/"sv, none, "http://127.0.0.1/"sv},
    {"http://0/"sv, none, "http://0.0.0.0/"sv},
    {"http://4294967295/"sv, none, "http://255.255.255.255/"sv},
    {"http://1.2.3.4.5.a/"sv, none, "http://1.2.3.4.5.a/"sv},
    {"http://1.2.3.09a/"sv, none, "http://1.2.3.09a/"sv},
    {"sc://1.2.3.4/"sv, none, "sc://1.2.3.4/"sv},
    {"sc://0x7f.1/"sv, none, "sc://0x7f.1/"sv},
    {"http://192.168.0.257"sv, none, none},
    {"http://1.2.3.4.5"sv, "http://other.com/"sv, none},
    {"http://1.2.3.4.5."sv, "http://other.com/"sv, none},
    {"http://256.256.256.256.256"sv, "http://other.com/"sv, none},
    {"http://1.2.3.08"sv, none, none},
    {"http://1.2.3.08."sv, none, none},
    {"http://1.2.3.09"sv, none, none},
    {"http://09.2.3.4"sv, none, none},
    {"http://01.2.3.4.5"sv, none, none},
    {"http://0x100.2.3.4"sv, none, none},
    {"http://0x1.2.3.4.5"sv, none, none},
    {"http://foo.1.2.3.4"sv, none, none},
    {"http://foo.2.3.4"sv, none, none},
    {"http://foo.09"sv, none, none},
    {"http://foo.0x4"sv, none, none},
    {"http://0999999999999999999/"sv, none, none},
    {"http://foo.0XFfFfFfFfFfFfFfFfFfAcE123"sv, none, none},
    {"http://\360\237\222\251.123/"sv, none, none},
    {"http://0x7f.0.0.0x7g"sv, none, "http://0x7f.0.0.0x7g/"sv},
    {"https://0x100000000/test"sv, none, none},
    {"https://256.0.0.1/test"sv, none, none},
    {"http://4294967296/"sv, none, none},
    {"http://a.b.c.xn--pokxncvks"sv, none, "http://a.b.c.xn--pokxncvks/"sv},  // ASCII: lower-cased only
    {"http://10.0.0.xn--pokxncvks"sv, none, "http://10.0.0.xn--pokxncvks/"sv},
    {"http://10.0.0.XN--pokxncvks"sv, none, "http://10.0.0.xn--pokxncvks/"sv},
};

// host_ipv6
const UrlCase host_ipv6_cases[] = {
    {"http://[2001::1]"sv, "http://example.org/foo/bar"sv, "http://[2001::1]/"sv},
    {"http://[::127.0.0.1]"sv, "http://example.org/foo/bar"sv, "http://[::7f00:1]/"sv},
    {"http://[0:0:0:0:0:0:13.1.68.3]"sv, "http://example.org/foo/bar"sv, "http://[::d01:4403]/"sv},
    {"http://[2001::1]:80"sv, "http://example.org/foo/bar"sv, "http://[2001::1]/"sv},
    {"http://[0:0:0:0:0:0:0:0]"sv, none, "http://[::]/"sv},
    {"http://[0:0:0:0:0:0:0:1]"sv, none, "http://[::1]/"sv},
    {"http://[1:0:0:0:0:0:0:0]"sv, none, "http://[1::]/"sv},
    {"http://[1:0:0:2::3:0]"sv, none, "http://[1::2:0:0:3:0]/"sv},
    {"http://[1::2:0:0:3:0]"sv, none, "http://[1::2:0:0:3:0]/"sv},
    {"http://[1:0::0:0:2:3]"sv, none, "http://[1::2:3]/"sv},
    {"http://[::ffff:1.2.3.4]"sv, none, "http://[::ffff:102:304]/"sv},
    {"http://[AbCd::EF01]"sv, none, "http://[abcd::ef01]/"sv},
    {"http://[::]/"sv, none, "http://[::]/"sv},
    {"http://[1:0:0:1:0:0:0:1]/"sv, none, "http://[1:0:0:1::1]/"sv},
    {"http://[0:0:1:0:0:1:0:0]/"sv, none, "http://[::1:0:0:1:0:0]/"sv},
    {"http://[1:2:3:4:5:6:7:8]/"sv, none, "http://[1:2:3:4:5:6:7:8]/"sv},
    {"http://[0001:0002::0]/"sv, none, "http://[1:2::]/"sv},
    {"non-special://[1:2:0:0:5:0:0:0]/"sv, none, "non-special://[1:2:0:0:5::]/"sv},
    {"non-special://[1:2::3]:80/"sv, none, "non-special://[1:2::3]:80/"sv},
    {"sc://[::1]/"sv, none, "sc://[::1]/"sv},
    {"http://[1:2:3:4:5:6:1.2.3.4]"sv, none, "http://[1:2:3:4:5:6:102:304]/"sv},
    {"http://2001::1"sv, "http://example.org/foo/bar"sv, none},
    {"http://2001::1]"sv, "http://example.org/foo/bar"sv, none},
    {"http://[::127.0.0.1.]"sv, "http://example.org/foo/bar"sv, none},
    {"http://[]"sv, none, none},
    {"http://[:]"sv, none, none},
    {"http://[::1.2.3.]"sv, none, none},
    {"http://[::1.2.]"sv, none, none},
    {"http://[::.1.2]"sv, none, none},
    {"http://[::1.]"sv, none, none},
    {"http://[::.1]"sv, none, none},
    {"http://[::%31]"sv, none, none},
    {"http://%5B::1]"sv, none, none},
    {"http://[1:2:3:4:5:6:7:8:9]"sv, none, none},
    {"http://[1:2:3:4:5:6:7]"sv, none, none},
    {"http://[::1:2:3:4:5:6:7:8]"sv, none, none},
    {"http://[1:2::3:4::5]"sv, none, none},
    {"http://[1:]"sv, none, none},
    {"http://[:1]"sv, none, none},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]"sv, none, none},
    {"http://[12345::1]"sv, none, none},
    {"http://[1::2.03.4.5]"sv, none, none},
    {"http://[1::255.255.255.256]"sv, none, none},
    {"http://[www.google.com]/"sv, none, none},
    {"non-special://[:80/"sv, none, none},
    {"sc://[::1/"sv, none, none},
    {"http://[::1]x/"sv, none, none},
    {"http://[1::1.2.3.4.5]/"sv, none, none},
    {"http://[::01.2.3.4]/"sv, none, none},
};

// host_opaque_and_empty
const UrlCase host_opaque_and_empty_cases[] = {
    {"sc://\303\261.test/"sv, none, "sc://%C3%B1.test/"sv},
    {"sc://fa\303\237.ExAmPlE/"sv, none, "sc://fa%C3%9F.ExAmPlE/"sv},
    {"sc://H/"sv, none, "sc://H/"sv},
    {"x"sv, "sc://\303\261"sv, "sc://%C3%B1/x"sv},
    {"non-special://%E2%80%A0/"sv, none, "non-special://%E2%80%A0/"sv},
    {"non-special://H%4fSt/path"sv, none, "non-special://H%4fSt/path"sv},
    {"sc://\001\002\003\004\005\006\007\010\013\014\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177!\"$%&'()*+,-.;=_`{}~/"sv, none, "sc://%01%02%03%04%05%06%07%08%0B%0C%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F%7F!\"$%&'()*+,-.;=_`{}~/"sv},
    {"sc://%/"sv, none, "sc://%/"sv},
    {"sc://a%zz/"sv, none, "sc://a%zz/"sv},
    {"sc://:/"sv, none, none},
    {"sc://"sv, none, "sc://"sv},
    {"sc:///x"sv, none, "sc:///x"sv},
    {"sc://?q"sv, none, "sc://?q"sv},
    {"sc://#f"sv, none, "sc://#f"sv},
    {"file:///x"sv, none, "file:///x"sv},
    {"velmorant-action://Product-Edit?url=x"sv, none, "velmorant-action://Product-Edit?url=x"sv},
    {"VELMORANT-ACTION://open-url?url=a"sv, none, "velmorant-action://open-url?url=a"sv},
    {"sc://\000/"sv, none, none},
    {"sc:// /"sv, none, none},
    {"sc://a b/"sv, none, none},
    {"sc://a<b"sv, none, none},
    {"sc://a>b"sv, none, none},
    {"sc://a[b/"sv, none, none},
    {"sc://a\\b/"sv, none, none},
    {"sc://a]b/"sv, none, none},
    {"sc://a^b"sv, none, none},
    {"sc://a|b/"sv, none, none},
    {"foo://ho\011st/"sv, none, "foo://host/"sv},
    {"foo://ho\012st/"sv, none, "foo://host/"sv},
    {"sc://a@b@c/"sv, none, "sc://a%40b@c/"sv},
};

// host_forbidden
const UrlCase host_forbidden_cases[] = {
    {"http://a\000b/"sv, none, none},
    {"http://a\001b/"sv, none, none},
    {"http://a\037b/"sv, none, none},
    {"http://a b/"sv, none, none},
    {"http://a%b/"sv, none, none},
    {"http://a<b"sv, none, none},
    {"http://a>b"sv, none, none},
    {"http://a[b/"sv, none, none},
    {"http://a]b/"sv, none, none},
    {"http://a^b"sv, none, none},
    {"http://a|b/"sv, none, none},
    {"http://a\177b/"sv, none, none},
    {"http://ho%00st/"sv, none, none},
    {"http://ho%01st/"sv, none, none},
    {"http://ho%1Fst/"sv, none, none},
    {"http://ho%20st/"sv, none, none},
    {"http://ho%23st/"sv, none, none},
    {"http://ho%25st/"sv, none, none},
    {"http://ho%2Fst/"sv, none, none},
    {"http://ho%3Ast/"sv, none, none},
    {"http://ho%3Cst/"sv, none, none},
    {"http://ho%3Est/"sv, none, none},
    {"http://ho%3Fst/"sv, none, none},
    {"http://ho%40st/"sv, none, none},
    {"http://ho%5Bst/"sv, none, none},
    {"http://ho%5Cst/"sv, none, none},
    {"http://ho%5Dst/"sv, none, none},
    {"http://ho%7Cst/"sv, none, none},
    {"http://ho%7Fst/"sv, none, none},
    {"http://example example.com"sv, none, none},
    {"http://Goo%20 goo%7C|.com"sv, none, none},
    {"http://GOO\302\240\343\200\200goo.com"sv, none, none},
    {"http://\357\267\220zyx.com"sv, none, none},
    {"http://%ef%b7%90zyx.com"sv, none, none},
    {"http://\357\274\205\357\274\224\357\274\221.com"sv, none, none},
    {"http://%ef%bc%85%ef%bc%94%ef%bc%91.com"sv, none, none},
    {"http://\357\274\205\357\274\220\357\274\220.com"sv, none, none},
    {"http://%zz%66%a.com"sv, none, none},
    {"http://%25"sv, none, none},
    {"http://hello%00"sv, none, none},
    {"http://192.168.0.1 hello"sv, none, none},
    {"https://x x:12"sv, none, none},
    {"ftp://example.com%80/"sv, none, none},
    {"ftp://example.com%A0/"sv, none, none},
    {"https://example.com%80/"sv, none, none},
    {"http://\302\255/"sv, none, none},
    {"https://xn--/"sv, none, "https://xn--/"sv},  // an ASCII domain is not decoded
    {"http://xn--a.com/"sv, none, "http://xn--a.com/"sv},
    {"http://\357\277\275/"sv, none, none},
    {"http://a\342\200\214b/"sv, none, none},
    {"http://xn--1ug.com/"sv, none, "http://xn--1ug.com/"sv},
    {"http://xn--1ug.\303\274/"sv, none, none},  // with a Unicode label it is: ZWNJ without context
    {"http://\314\201x/"sv, none, none},
    {"http://\342\222\210/"sv, none, none},
    {"http://%ED%A0%80/"sv, none, none},
    {"https://\357\277\275"sv, none, none},
    {"http:"sv, none, none},
    {"http:/"sv, none, none},
    {"http://"sv, none, none},
    {"https://@/"sv, none, none},
    {"https:/:@/"sv, none, none},
};


class HostTable : public ::testing::TestWithParam<UrlCase> {};
TEST_P(HostTable, parses_as_the_standard_says) { check_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(domain, HostTable, ::testing::ValuesIn(host_domain_cases));
INSTANTIATE_TEST_SUITE_P(ipv4, HostTable, ::testing::ValuesIn(host_ipv4_cases));
INSTANTIATE_TEST_SUITE_P(ipv6, HostTable, ::testing::ValuesIn(host_ipv6_cases));
INSTANTIATE_TEST_SUITE_P(opaque_and_empty, HostTable, ::testing::ValuesIn(host_opaque_and_empty_cases));
INSTANTIATE_TEST_SUITE_P(forbidden_and_invalid, HostTable, ::testing::ValuesIn(host_forbidden_cases));

}  // namespace
}  // namespace shell::test

namespace shell::test {
namespace {

TEST(host_kind, each_kind_of_host_is_told_apart) {
    struct Row {
        std::string_view input;
        UrlHostKind kind;
        std::string_view host;
    };
    const Row rows[] = {
        {"https://Example.COM/"sv, UrlHostKind::domain, "example.com"sv},
        {"https://0x7f.1/"sv, UrlHostKind::ipv4, "127.0.0.1"sv},
        {"https://[::1]/"sv, UrlHostKind::ipv6, "[::1]"sv},
        {"sc://Host/"sv, UrlHostKind::opaque, "Host"sv},
        {"sc:///x"sv, UrlHostKind::empty, ""sv},
        {"file:///x"sv, UrlHostKind::empty, ""sv},
        {"file://localhost/x"sv, UrlHostKind::empty, ""sv},
        {"sc:/x"sv, UrlHostKind::none, ""sv},
        {"mailto:a@b"sv, UrlHostKind::none, ""sv},
    };
    for (const Row& row : rows) {
        auto result = parse_exact(row.input);
        ASSERT_TRUE(result.ok()) << printable(row.input);
        EXPECT_EQ(result.url.host_kind(), row.kind) << printable(row.input);
        EXPECT_EQ(result.url.host(), row.host) << printable(row.input);
        EXPECT_EQ(result.url.has_host(), row.kind != UrlHostKind::none);
    }
}

TEST(ends_in_a_number, follows_the_standard) {
    EXPECT_TRUE(detail::ends_in_a_number("1.2.3.4"));
    EXPECT_TRUE(detail::ends_in_a_number("foo.09"));
    EXPECT_TRUE(detail::ends_in_a_number("foo.0x"));
    EXPECT_TRUE(detail::ends_in_a_number("foo.0XaBc."));
    EXPECT_TRUE(detail::ends_in_a_number("1."));
    EXPECT_FALSE(detail::ends_in_a_number("."));
    EXPECT_FALSE(detail::ends_in_a_number("foo"));
    EXPECT_FALSE(detail::ends_in_a_number("1.foo"));
    EXPECT_FALSE(detail::ends_in_a_number("foo.0xg"));
    EXPECT_FALSE(detail::ends_in_a_number("foo.09.."));
}

TEST(ipv4_parser, reads_every_form) {
    EXPECT_EQ(detail::parse_ipv4_address("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(detail::parse_ipv4_address("0x7f.1"), 0x7F000001u);
    EXPECT_EQ(detail::parse_ipv4_address("0177.0.1"), 0x7F000001u);
    EXPECT_EQ(detail::parse_ipv4_address("2130706433"), 0x7F000001u);
    EXPECT_EQ(detail::parse_ipv4_address("0x"), 0u);
    EXPECT_EQ(detail::parse_ipv4_address("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(detail::parse_ipv4_address("1.2.3.4."), 0x01020304u);
    EXPECT_EQ(detail::parse_ipv4_address("4294967296"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("1.2.3.256"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("1.2.65536"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("256.1"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("1.2.3.4.5"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("08"), std::nullopt);
    // Regression: a very long number must saturate, not wrap around to a
    // small valid address.
    EXPECT_EQ(detail::parse_ipv4_address("0x100000000000000007f000001"), std::nullopt);
    EXPECT_EQ(detail::parse_ipv4_address("18446744073709551617"), std::nullopt);
}

TEST(ipv6_serializer, compresses_the_first_longest_run_of_zeros) {
    auto text = [](std::string_view input) {
        auto address = detail::parse_ipv6_address(input);
        std::string out;
        if (address) detail::serialize_ipv6_address(out, *address);
        return out;
    };
    EXPECT_EQ(text("0:0:0:0:0:0:0:0"), "::");
    EXPECT_EQ(text("1:0:0:2:0:0:0:3"), "1:0:0:2::3");
    EXPECT_EQ(text("1:0:0:2:0:0:3:4"), "1::2:0:0:3:4");
    EXPECT_EQ(text("1:0:2:3:4:5:6:7"), "1:0:2:3:4:5:6:7");  // a single zero is not compressed
    EXPECT_EQ(text("::ffff:192.168.0.1"), "::ffff:c0a8:1");
    EXPECT_EQ(text("ABCD::"), "abcd::");
    EXPECT_EQ(text("1:2:3:4:5:6:7::"), "1:2:3:4:5:6:7:0");
}

TEST(punycode, matches_rfc_3492_samples) {
    // RFC 3492 section 7.1, (A) Arabic (Egyptian) and (L) Japanese.
    const std::u32string arabic = {0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644,
                                   0x0645, 0x0648, 0x0634, 0x0639, 0x0631, 0x0628, 0x064A, 0x061F};
    std::string encoded;
    ASSERT_TRUE(detail::punycode_encode(arabic, encoded));
    EXPECT_EQ(encoded, "egbpdaj6bu4bxfgehfvwxn");
    EXPECT_EQ(detail::punycode_decode("egbpdaj6bu4bxfgehfvwxn"), arabic);
    const std::u32string japanese = {0x3072, 0x3068, 0x3064, 0x5C4B, 0x6839, 0x306E, 0x4E0B, 0x0032};
    encoded.clear();
    ASSERT_TRUE(detail::punycode_encode(japanese, encoded));
    EXPECT_EQ(encoded, "2-u9tlzr9756bt3uc0v");
    EXPECT_EQ(detail::punycode_decode("2-u9tlzr9756bt3uc0v"), japanese);
    EXPECT_EQ(detail::punycode_decode("bcher-kva"), U"b\u00FCcher");
    EXPECT_EQ(detail::punycode_decode("a\u00E9"), std::nullopt);
    EXPECT_EQ(detail::punycode_decode("99999999999"), std::nullopt);  // overflow
    EXPECT_EQ(detail::punycode_decode("-"), std::nullopt);
}

TEST(domain_to_ascii, applies_the_url_standards_settings) {
    auto ascii = [](std::string_view domain) { return detail::domain_to_ascii(domain).value_or("<failure>"); };
    // Fast path: an ASCII domain is only lower-cased, "xn--" labels too.
    EXPECT_EQ(ascii("Example.COM"), "example.com");
    EXPECT_EQ(ascii("a_b.-x-.ab--c"), "a_b.-x-.ab--c");  // UseSTD3ASCIIRules=false, CheckHyphens=false
    EXPECT_EQ(ascii("xn--"), "xn--");
    EXPECT_EQ(ascii("XN--ACOM-0W1B"), "xn--acom-0w1b");
    // UTS #46 processing.
    EXPECT_EQ(ascii("B\xC3\x9C" "cher.example"), "xn--bcher-kva.example");
    EXPECT_EQ(ascii("fa\xC3\x9F.de"), "xn--fa-hia.de");  // non-transitional: ß stays
    EXPECT_EQ(ascii("\xC3\xBC-.com"), "xn----dha.com");    // CheckHyphens=false with a non-ASCII label
    EXPECT_EQ(ascii("a_\xC3\xBC"), "xn--a_-yka");         // UseSTD3ASCIIRules=false with a non-ASCII label
    EXPECT_EQ(ascii("\xE2\x98\x83"), "xn--n3h");          // U+2603, valid in UTS #46 though IDNA2008 disallows it
    EXPECT_EQ(ascii("xn--ls8h"), "xn--ls8h");             // U+1F4A9 in an existing A-label
    EXPECT_EQ(ascii("a\xE3\x80\x82" "b"), "a.b");         // U+3002 separates labels
    EXPECT_EQ(ascii("\xEF\xBD\x98\xEF\xBD\x8E\xEF\xBC\x8D\xEF\xBC\x8D" "bcher-kva"), "xn--bcher-kva");  // full-width "xn--"
    // Failures.
    EXPECT_EQ(ascii("xn--.\xC3\xBC"), "<failure>");         // empty after Punycode decoding
    // Regression (fuzzer): a label that starts with "xn--" only after the
    // mapping (U+FF04 to "$") is still decoded as an A-label, and fails.
    EXPECT_EQ(ascii("XN--5mkncxvhtt\xEF\xBC\x84'"), "<failure>");
    EXPECT_EQ(ascii("xn--\xC3\xBC"), "<failure>");       // an A-label must be ASCII
    EXPECT_EQ(ascii("xn--abc-.\xC3\xBC"), "<failure>");     // all ASCII after decoding (UTS #46, Unicode 15.1)
    EXPECT_EQ(ascii("xn--a.\xC3\xBC"), "<failure>");        // not valid Punycode
    EXPECT_EQ(ascii("xn--acom-0w1b.\xC3\xA4"), "<failure>"); // decodes to a label with a disallowed code point
    EXPECT_EQ(ascii("xn--u-ccb.\xC3\xA4"), "<failure>");    // decodes to a label that is not NFC
    EXPECT_EQ(ascii("a\xE2\x80\x8C" "b"), "<failure>");   // CheckJoiners: ZWNJ without a virama
    EXPECT_EQ(ascii("a\xD7\x90"), "<failure>");           // CheckBidi: Hebrew in a left-to-right label
    EXPECT_EQ(ascii("\xC2\xAD"), "<failure>");            // maps to the empty string
    EXPECT_EQ(ascii("a%b"), "<failure>");                 // forbidden domain code point
    EXPECT_EQ(ascii("\xEF\xBC\x85" "41"), "<failure>");   // U+FF05 maps to a forbidden "%"
}

}  // namespace
}  // namespace shell::test
