/*
 * Parses JSON from a string or stream into a DOM while capping how many objects and arrays may be
 * open at once, so input nested too deeply ends in a parse_error.
 */
#include "common/JsonLimits.hpp"

#include <cstddef>
#include <string>

namespace Common {

namespace {

using json = nlohmann::json;

// The library's own DOM builder, counting how deep it is.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // The true lets the base class throw on a syntax error, so parseLimited can ignore the result
    // of sax_parse.
    explicit DepthLimitedBuilder(json& root) : json_sax_dom_parser(root, true) {}

    bool start_object(std::size_t length) {
        enter();
        return json_sax_dom_parser::start_object(length);
    }
    bool start_array(std::size_t length) {
        enter();
        return json_sax_dom_parser::start_array(length);
    }
    bool end_object() {
        --depth;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth;
        return json_sax_dom_parser::end_array();
    }

private:
    void enter() {
        // Exactly kMaxJsonDepth open levels pass and the next one throws; closed levels are given
        // back, so siblings do not add up.
        if (++depth > kMaxJsonDepth)
            throw json::parse_error::create(
                101, 0, "syntax error: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
    }

    int depth = 0;
};

template <typename Input>
json parseLimited(Input&& input, bool whole) {
    json root;
    DepthLimitedBuilder builder(root);
    // With whole set, anything but whitespace after the value is an error.
    json::sax_parse(std::forward<Input>(input), &builder, json::input_format_t::json, whole);
    return root;
}

} // namespace

json parseJsonLimited(const std::string& text, bool whole) { return parseLimited(text, whole); }

json parseJsonLimited(std::istream& in, bool whole) { return parseLimited(in, whole); }

} // namespace Common
