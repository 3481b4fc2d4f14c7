// docs/cli.md lists the card catalogue's types: the --card list in its
// order, and the table of types with their sizes, codes and calls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tavrix_card_catalogue.h"

namespace {

std::vector<std::string> quoted_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream rest(text);
    std::string piece;
    bool quoted = false;
    while (std::getline(rest, piece, '`')) {
        if (quoted) words.push_back(piece);
        quoted = !quoted;
    }
    return words;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> found;
    std::istringstream rest(row.substr(1));
    std::string cell;
    while (std::getline(rest, cell, '|')) found.push_back(cell);
    return found;
}

std::vector<std::string> catalogue_names() {
    std::vector<std::string> names;
    for (const tavrix::CardFacts& facts : tavrix::CARD_CATALOGUE) names.push_back(facts.name);
    return names;
}

class CliDoc : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream file(TAVRIX_CLI_DOC);
        ASSERT_TRUE(file) << TAVRIX_CLI_DOC;
        std::string line;
        while (std::getline(file, line)) lines.push_back(line);
    }
    std::vector<std::string> lines;
};

TEST_F(CliDoc, TheCardOptionListsTheCatalogueInItsOrder) {
    for (const std::string& line : lines) {
        if (line.rfind("| `--card TYPE` |", 0) != 0) continue;
        const std::string list = line.substr(0, line.find("(`tavrix cards`"));
        std::vector<std::string> names = quoted_words(list);
        names.erase(names.begin());  // the option itself
        EXPECT_EQ(names, catalogue_names());
        return;
    }
    FAIL() << "no --card row in " << TAVRIX_CLI_DOC;
}

// Each row names one or more types, their sizes in the same order, the code,
// and the calls of its first and last type.
TEST_F(CliDoc, TheTableOfCardTypesGivesTheCataloguesFacts) {
    size_t row = 0;
    while (row < lines.size() && lines[row].rfind("| Card type |", 0) != 0) ++row;
    ASSERT_LT(row, lines.size()) << "no table of card types in " << TAVRIX_CLI_DOC;
    std::vector<std::string> listed;
    for (row += 2; row < lines.size() && lines[row].rfind("|", 0) == 0; ++row) {
        SCOPED_TRACE(lines[row]);
        const std::vector<std::string> cell = cells(lines[row]);
        ASSERT_EQ(cell.size(), 5u);
        const std::vector<std::string> names = quoted_words(cell[0]);
        std::istringstream sizes(cell[1]);
        std::vector<const tavrix::CardFacts*> types;
        for (const std::string& name : names) {
            const tavrix::CardFacts* facts = tavrix::find_card_facts(name.c_str());
            ASSERT_NE(facts, nullptr) << name;
            std::string size;
            std::getline(sizes, size, ',');
            EXPECT_EQ(std::stoul(size), facts->size) << name;
            const std::string code =
                facts->code_length == 0 ? " none " : " " + std::to_string(facts->code_length) + " bytes ";
            EXPECT_EQ(cell[2], code) << name;
            types.push_back(facts);
            listed.push_back(name);
        }
        const std::vector<std::string> reads = quoted_words(cell[3]), writes = quoted_words(cell[4]);
        ASSERT_FALSE(reads.empty() || writes.empty());
        EXPECT_EQ(reads.front(), types.front()->read_call);
        EXPECT_EQ(reads.back(), types.back()->read_call);
        EXPECT_EQ(writes.front(), types.front()->write_call);
        EXPECT_EQ(writes.back(), types.back()->write_call);
    }
    EXPECT_EQ(listed, catalogue_names());
}

}  // namespace
