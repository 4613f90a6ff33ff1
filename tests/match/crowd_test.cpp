// The crowd: how full the stands are, where spectators sit, and their reactions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "match/crowd.h"

#include "platform/kinds/model_renderer.h"
#include "support/match_context.h"
#include "support/scene_context.h"

using namespace eng;
using namespace match;
using testing_support::SceneContext;

namespace {

// One controller serves both the body's and the eyes' animators. Its triggers and CheeringType are
// what the reaction test reads back.
const char* kController = R"({"asset": "AnimatorController", "fields": {"ints": [{"name": "Type", "value": 0}],
    "floats": [{"name": "CheeringType", "value": 0}, {"name": "SadType", "value": 0}], "triggers": ["Cheer", "Sad"]}})";

// The body starts with four black materials so that the ones drawn by the spawner have slots to
// replace. The headless test searches this text for the exact run of fields from anim to hat, so a
// change to their order or spacing must be made there too, or its replace call throws.
const char* kVisitor = R"({"object": {"name": "Visitor",
    "components": [{"type": "Visitor", "anim": "", "eyes": "Eyes", "rend": "Body", "hat": "Hat"}, {"type": "Animator", "controller": "Body anim"}],
    "children": [{"name": "Body", "components": [{"type": "MeshRenderer", "mesh": "capsule",
                    "materials": [{"color": "#000000"}, {"color": "#000000"}, {"color": "#000000"}, {"color": "#000000"}]}]},
                 {"name": "Eyes", "components": [{"type": "Animator", "controller": "Body anim"}]},
                 {"name": "Hat", "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]}]}})";

// A crowd scene: `rows` rows of `seats` seats.
std::string Stands(int rows, int seats, float randomPos) {
    // Two lists are built side by side: the names the spawner refers to and the row objects
    // themselves. Row i stands at x 10, height i, so a spectator's y tells its row.
    std::string rowRefs, rowObjects;
    for (int i = 0; i < rows; ++i) {
        rowRefs += std::string(i ? ", " : "") + "\"Row " + std::to_string(i) + "\"";
        // The comma comes first in every entry because the Crowd object always precedes the rows,
        // whereas the list of names needs none before its first.
        rowObjects += ", {\"name\": \"Row " + std::to_string(i) + "\", \"position\": [10, " + std::to_string(i) + ", 8]}";
    }
    // The seat spacing of 0.5, the child's size of 0.6 and lift of 0.25, and the half turn are
    // repeated as expected values in the seating test, so they change together.
    return std::string(R"({"objects": [{"name": "Crowd", "components": [{"type": "VisitorSpawner", "visitor": "Visitor",
        "numRow": )") + std::to_string(seats) + R"(, "space": 0.5, "randomPos": )" + std::to_string(randomPos) +
           R"(, "rotation": [0, 180, 0], "kidSize": 0.6, "kidOffset": 0.25,
        "pants": ["Pants"], "shirts": ["Shirt"], "skinTones": ["Skin"], "shoes": ["Shoes"], "hats": ["Hat"],
        "rows": [)" + rowRefs + "]}]}" + rowObjects + "]}";
}

// Must run before the scene is loaded, since the scene refers to these resources by name. The five
// materials share one colour and are told apart by their resource path.
void WriteResources(SceneContext& c) {
    c.WriteResource("Body anim", kController);
    c.WriteResource("Visitor", kVisitor);
    for (const char* m : {"Pants", "Shirt", "Skin", "Shoes", "Hat"})
        c.WriteResource(m, R"({"asset": "Material", "fields": {"color": "#FF0000"}})");
}

class CrowdTest : public ::testing::Test {
protected:
    void SetUp() override { WriteResources(ctx); }
    VisitorSpawner* Fill(int tournamentMatch, int rows, int seats, float randomPos = 0.f) {
        // A negative number leaves the preference as it is, so a test can rely on no entry or on
        // one it stored itself beforehand. It is stored ahead of the load and the step, because
        // the seating depends on it.
        if (tournamentMatch >= 0) ctx.engine().prefs().SetInt("Tournament Match Number", tournamentMatch);
        EXPECT_TRUE(ctx.LoadScene("Stands", Stands(rows, seats, randomPos))) << ctx.engine().lastError();
        ctx.Step();
        return ctx.engine().FindObjectOfType<VisitorSpawner>();
    }
    SceneContext ctx;
};

}  // namespace

TEST_F(CrowdTest, StandsFillByTheTournamentMatchNumber) {
    struct Case {
        int match;  // -1: no entry
        int chance;
        double share;
    };
    // The chance grows by two with each match, and one seat in that many stays empty: a chance of
    // 4 leaves a quarter free and fills 3/4.
    const Case cases[] = {{-1, 2, 1.0 / 2}, {1, 4, 3.0 / 4}, {2, 6, 5.0 / 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match);
        // Each case has its own context, so the preference stored by one cannot reach the next,
        // least of all the case that needs no entry. The fixed seed makes the shares repeatable.
        SceneContext fresh;
        fresh.engine().random().Seed(5);
        WriteResources(fresh);
        if (c.match >= 0) fresh.engine().prefs().SetInt("Tournament Match Number", c.match);
        ASSERT_TRUE(fresh.LoadScene("Stands", Stands(20, 41, 0)));  // 20 rows: 410 + 400 seats
        fresh.Step();
        auto* spawner = fresh.engine().FindObjectOfType<VisitorSpawner>();
        EXPECT_EQ(spawner->visitorChance, c.chance);
        // Each seated spectator adds one animator to the list, so its size over the 810 seats (ten
        // rows of 41 and ten of 40) is the share filled.
        double share = static_cast<double>(spawner->anims.size()) / 810.0;
        EXPECT_NEAR(share, c.share, 0.05);
    }
}

TEST_F(CrowdTest, SeatsRunTowardMinusXOddRowsAreOneShorterChildrenSitHigherAndSmaller) {
    ctx.engine().prefs().SetInt("Tournament Match Number", 2);
    // Passing -1 keeps the match number stored on the line above.
    VisitorSpawner* s = Fill(-1, 2, 1);
    // numRow 1: the odd row has no seat at all.
    for (auto& a : s->anims) EXPECT_NEAR(a->transform().position().y, 0.f, 0.26f);

    SceneContext wide;
    WriteResources(wide);
    wide.engine().prefs().SetInt("Tournament Match Number", 200);  // nearly every seat taken
    ASSERT_TRUE(wide.LoadScene("Stands", Stands(1, 30, 0)));
    wide.Step();
    auto visitors = wide.engine().FindObjectsOfType<Visitor>();
    // With 30 seats and so high a match number, more than 25 must be taken. This also gives the
    // loop enough spectators to find both children and adults.
    ASSERT_GT(visitors.size(), 25u);
    int kids = 0, adults = 0;
    for (Visitor* v : visitors) {
        Vector3 p = v->transform().position();
        // Turns the position back into a seat number, counted from the row's x of 10 toward -x: x
        // 8.5 gives 1.5 / 0.5 = 3. A whole number means the spacing held.
        float seat = (10.f - p.x) / 0.5f;
        EXPECT_NEAR(seat, std::round(seat), 1e-4f);  // exactly `space` apart with no random shift
        EXPECT_NEAR(v->transform().eulerAngles().y, 180.f, 1e-3f);
        // Adults sit at the row's height of 0 and children at 0.25, so 0.1 separates them cleanly.
        // The size is then checked against the same split.
        bool kid = p.y > 0.1f;
        if (kid) {
            ++kids;
            EXPECT_FLOAT_EQ(p.y, 0.25f);
            EXPECT_FLOAT_EQ(v->transform().localScale().x, 0.6f);
        } else {
            ++adults;
            EXPECT_FLOAT_EQ(v->transform().localScale().x, 1.f);
        }
        // The body wears one of each choice.
        auto mats = v->rend->sharedMaterials();
        ASSERT_EQ(mats.size(), 4u);
        // The slots are in a fixed order, with the trousers first and the shoes last.
        EXPECT_EQ(mats[0]->resourcePath(), "Pants");
        EXPECT_EQ(mats[3]->resourcePath(), "Shoes");
        float speed = v->anim->speed;
        EXPECT_GE(speed, 0.75f);
        EXPECT_LE(speed, 1.2f);
    }
    EXPECT_GT(kids, 0);
    EXPECT_GT(adults, 0);
}

TEST_F(CrowdTest, CheerAndDisbeliefSetTheirTwoParametersOnEverySpectator) {
    VisitorSpawner* s = Fill(2, 2, 6);
    ASSERT_FALSE(s->anims.empty());
    s->Cheer();
    // A step after each reaction gives the animators a frame with it before the next one is set.
    ctx.Step();
    s->Disbelief();
    ctx.Step();
    for (auto& a : s->anims) {
        EXPECT_EQ(a->TriggerCount("Cheer"), 1);
        EXPECT_EQ(a->TriggerCount("Sad"), 1);
        float c = a->GetFloat("CheeringType");
        // The cheer is drawn from three variants. Exact comparison works because 0, 0.5 and 1 have
        // exact float values.
        EXPECT_TRUE(c == 0.f || c == 0.5f || c == 1.f) << c;
    }
    for (const auto& line : ctx.log().lines()) EXPECT_NE(line.level, LogLevel::Warning) << line.text;
    // No spectators: nothing to do, nothing to fail.
    VisitorSpawner empty;
    // This spawner belongs to no scene object and never ran its setup, so a reaction on it may
    // rely on nothing but its own empty list.
    empty.Cheer();
    EXPECT_TRUE(empty.anims.empty());
}

TEST(Crowd, HeadlessOneSpectatorSitsAndTheOthersDrawTheSameNumbersAsAFullStand) {
    // The same stands with the same seed, drawn and headless: headless only the first
    // spectator is made, and the game's random sequence is the same after the seating
    // and after each reaction. Spectators made without eyes, hat or body draw less.
    const struct {
        const char* what;
        const char* visitorFields;
    } cases[] = {
        {"everything", R"("anim": "", "eyes": "Eyes", "rend": "Body", "hat": "Hat")"},
        {"no eyes, no hat", R"("anim": "", "rend": "Body")"},
        {"no body", R"("anim": "", "eyes": "Eyes", "hat": "Hat")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string visitor = kVisitor;
        const std::string full = R"("anim": "", "eyes": "Eyes", "rend": "Body", "hat": "Hat")";
        // Swaps the visitor's references for the case's shorter set. The child objects stay in the
        // template, so only what the Visitor component refers to differs.
        visitor.replace(visitor.find(full), full.size(), c.visitorFields);
        std::vector<int> draws[2];
        std::size_t made[2] = {0, 0}, seated[2] = {0, 0};
        for (int headless = 0; headless < 2; ++headless) {
            SceneContext run;
            WriteResources(run);
            // Replaces the visitor that WriteResources has just written, so it has to come after
            // that call and before the load.
            run.WriteResource("Visitor", visitor);
            // Set before the load, so that the seating already knows whether anything is drawn.
            run.engine().SetDrawn(headless == 0);
            run.engine().random().Seed(11);
            run.engine().prefs().SetInt("Tournament Match Number", 3);
            ASSERT_TRUE(run.LoadScene("Stands", Stands(6, 9, 0.2f))) << run.engine().lastError();
            run.Step();
            auto* spawner = run.engine().FindObjectOfType<VisitorSpawner>();
            ASSERT_NE(spawner, nullptr);
            made[headless] = run.engine().FindObjectsOfType<Visitor>().size();
            // Headless, the spectators that are not made are only counted in standIns. Adding them
            // to the animators must give the same total as the full stand.
            seated[headless] = spawner->anims.size() + static_cast<std::size_t>(spawner->standIns);
            // Probes the shared generator. Equal seeds give an equal number here only if both runs
            // have used up the same draws so far, and the wide range makes a chance match
            // unlikely. The probe takes a draw itself, but does so in both runs alike.
            draws[headless].push_back(run.engine().random().Range(0, 1 << 30));
            spawner->Cheer();
            run.Step();
            draws[headless].push_back(run.engine().random().Range(0, 1 << 30));
            spawner->Disbelief();
            run.Step();
            draws[headless].push_back(run.engine().random().Range(0, 1 << 30));
        }
        // Guards the comparisons below, which two empty stands would also pass.
        EXPECT_GT(made[0], 20u);
        EXPECT_EQ(made[1], 1u);
        EXPECT_EQ(seated[1], seated[0]);
        EXPECT_EQ(draws[1], draws[0]);
    }
}

// In the shipped stands every spectator is one modelled figure whose head is
// part of its body, so the face wears the skin tone drawn for the body (slot 2
// of the body's pieces); the tones and the body shapes differ from one
// spectator to the next.
TEST(Crowd, ShippedSpectatorsHeadsWearTheirBodysSkinTone) {
    testing_support::MatchContext m;
    ASSERT_TRUE(m.loaded);
    // Stored before the first step, so that the stands are well filled when the spectators are
    // seated.
    m.engine().prefs().SetInt("Tournament Match Number", 3);
    m.Step();
    std::set<const Material*> tones;
    std::set<std::string> shapes;
    int seen = 0;
    for (Visitor* v : m.engine().FindObjectsOfType<Visitor>()) {
        // The visitor holds its body as a general renderer. The mesh list checked next belongs to
        // the model kind, so the cast must succeed first.
        auto* body = dynamic_cast<ModelRenderer*>(v->rend.get());
        ASSERT_NE(body, nullptr) << "the spectator's body is a model";
        ASSERT_EQ(body->meshes.size(), 1u) << "one figure, its four materials in slot order";
        ASSERT_GE(body->materialCount(), 4u);
        // No head of its own that could wear another tone.
        if (Transform* head = v->transform().Find("Head")) {
            // A Head transform may exist in the figure, provided it draws nothing itself.
            EXPECT_EQ(head->gameObject().GetComponent<MeshRenderer>(), nullptr);
        }
        // Collects the material objects by address, so two spectators sharing a tone count once.
        tones.insert(body->sharedMaterials()[2]);
        shapes.insert(body->meshes[0]);
        ++seen;
    }
    // Shows that the loop really examined a crowd; its checks would pass unnoticed on empty
    // stands.
    EXPECT_GT(seen, 20);
    EXPECT_GE(shapes.size(), 2u);
    EXPECT_GE(tones.size(), 3u);
}
