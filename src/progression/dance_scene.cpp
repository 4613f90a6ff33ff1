/*
 * Plays the results scene after a match and keeps the player's way through a three-win tournament
 * in Prefs. DanceScene takes the result from MatchInfo, moves the counters on, then waits in
 * OnTick for a tap or a full bar to start Continue, which leads to the next scene, the bracket or
 * the cup. DanceSetup spawns the two dancers and hands their animators to DanceScene, which needs
 * them by OnFirstRun. Cup shows the current tournament's cup, and RectFollowsPosition carries an
 * object's position over to its UI rect.
 */
#include "progression/dance_scene.h"

#include "match/match_info.h"
#include "match/opponent.h"
#include "match/player.h"
#include "platform/core/current.h"
#include "platform/base/events.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/core/resources.h"
#include "progression/outfit.h"

namespace progression {
using namespace eng;

namespace {
constexpr const char* kNoPrefabs = "No player/opponent prefab in resources";

Template LoadPrefab(const char* path) {
    Resources& res = Engine::Current().resources();
    return Template{path, res.Exists(path) ? res.LoadTemplate(path) : nullptr};
}

SceneObject* SpawnAt(const Template& t, const Transform* at) {
    return Instantiate(t, at ? at->position() : Vector3::Zero(), at ? at->rotation() : Quaternion::Identity());
}

void PlayAll(const std::vector<Ref<ParticleSystem>>& systems) {
    for (const Ref<ParticleSystem>& r : systems)
        if (ParticleSystem* p = r.get()) p->Play();
}

void StopFirstParticles(SceneObject* o) {
    if (!o) return;
    if (auto* p = o->GetComponentInChildren<ParticleSystem>(true)) p->Stop();
}

template <class T>
void Disable(SceneObject* o) {
    // Keeps the match behaviour from running on a copy that is only there to dance.
    if (T* c = o ? o->GetComponent<T>() : nullptr) c->SetEnabled(false);
}
}  // namespace

// --- DanceScene

void DanceScene::Fields(FieldVisitor& f) {
    f("renderers", renderers);
    f("winMat", winMat);
    f("loseMat", loseMat);
    f("duration", duration);
    f("characters", characters);
    f("idle", idle);
    f("characterTextures", characterTextures);
    f("images", images);
    f("winFog", winFog);
    f("winTextColor", winTextColor);
    f("loseTextColor", loseTextColor);
    f("resultLabels", resultLabels);
    f("loseFog", loseFog);
    f("title", title);
    f("titleAnim", titleAnim);
    f("nextScene", nextScene);
    f("score", score);
    f("bar", bar);
    f("winAudio", winAudio);
    f("loseAudio", loseAudio);
    f("mainPanel", mainPanel);
    f("tournamentInfo", tournamentInfo);
    f("tournamentTitle", tournamentTitle);
    f("tournamentNames", tournamentNames);
    f("tournamentSmallLabel", tournamentSmallLabel);
    f("playerIndicator", playerIndicator);
    f("targets", targets);
    f("indicatorSpeed", indicatorSpeed);
    f("revealDelay", revealDelay);
    f("transition", transition);
    f("tournamentGroup", tournamentGroup);
    f("cupGroup", cupGroup);
    f("bonusButton", bonusButton);
    f("confetti", confetti);
    f("cupConfetti", cupConfetti);
}

void DanceScene::OnCreate() {
    RegisterCall("LoadBonus", [this] { LoadBonus(); });
    playerPrefab = LoadPrefab(kPlayerPrefab);
    opponentPrefab = LoadPrefab(kOpponentPrefab);
    if (!playerPrefab || !opponentPrefab) Log::Warning(kNoPrefabs);

    match::MatchInfo* info = FindObjectOfType<match::MatchInfo>();
    if (SceneObject* t = tournamentInfo.get()) t->SetActive(false);
    if (SceneObject* b = bonusButton.get()) b->SetActive(false);
    // With no MatchInfo in the scene, won and the score text keep the values they had.
    if (info) {
        won = info->won;
        if (Label* s = score.get()) s->text = info->scoreText;
        // Removed once read, so a later visit cannot find this result again.
        Destroy(&info->gameObject());
    }
}

void DanceScene::OnFirstRun() {
    if (Image* b = bar.get()) b->SetFillAmount(0.f);
    auto paint = [this](const Color& c) {
        RenderSettings::Current().fogColor = c;
        if (Camera* cam = Camera::Main()) cam->backgroundColor = c;
        const Color text = won ? winTextColor : loseTextColor;
        // The outline takes the other colour, so the edge reads over the dancers too.
        const Color edge = won ? loseTextColor : winTextColor;
        for (const Ref<Label>& r : resultLabels)
            if (Label* l = r.get()) {
                l->color = text;
                l->shadowColor = Color{edge.r, edge.g, edge.b, 0.6f};
            }
    };
    if (won) {
        paint(winFog);
        if (Label* t = title.get()) t->text = "Winner";
        if (Animator* a = player.get()) a->SetInteger("Type", Random::Range(1, kDances + 1));
        // Both are read before the counters move, so the title and number below belong to the
        // tournament just played, even when this win ends it.
        const int t = Prefs::GetInt("Tournament");
        const int n = Prefs::GetInt("Tournament Match Number");
        // The first win of a tournament draws the ladder that LoadCharacters reads next. It has to
        // come before "Match" goes up, because the ladder is numbered from the match just won.
        if (n == 0) SetCharacterData();
        LoadCharacters();
        if (!tournamentNames.empty()) {
            const int count = static_cast<int>(tournamentNames.size());
            // Wraps round the list and stays in range for a negative t: with 4 names, 5 gives 1
            // and -1 gives (-1 + 4) % 4 = 3.
            const TournamentTitle& e = tournamentNames[static_cast<std::size_t>(((t % count) + count) % count)];
            if (Label* l = tournamentTitle.get()) {
                l->text = e.name;
                l->color = e.textColor;
                l->shadowColor = Color{e.textColor.r, e.textColor.g, e.textColor.b, 0.5f};
            }
        }
        if (Label* l = tournamentSmallLabel.get()) l->text = "Tournament #" + std::to_string(t + 1);
        {
            Prefs::Batch together;  // the counters move on together, or not at all
            Prefs::SetInt("Match", Prefs::GetInt("Match") + 1);
            Prefs::SetInt("Tournament Match Number", n + 1);
            // The third win closes the tournament: n = 2 becomes 3, then 0, and "Tournament" goes
            // up by one.
            if (Prefs::GetInt("Tournament Match Number") == 3) {
                Prefs::SetInt("Tournament Match Number", 0);
                Prefs::SetInt("Tournament", t + 1);
                wonTournament = true;
            }
        }
        if (AudioSource* a = winAudio.get()) a->Play();
        PlayAll(confetti);
    } else {
        paint(loseFog);
        if (Label* t = title.get()) t->text = "Keep trying!";
        if (Animator* a = opponent.get()) a->SetInteger("Type", Random::Range(1, kDances + 1));
        const int n = Prefs::GetInt("Tournament Match Number");
        {
            Prefs::Batch together;
            Prefs::SetInt("Tournament Match Number", 0);
            // Takes back this tournament's wins, so it starts again from the match number it began
            // with: "Match" 7 after 2 wins goes to 5.
            Prefs::SetInt("Match", Prefs::GetInt("Match") - n);
        }
        if (AudioSource* a = loseAudio.get()) a->Play();
    }
    if (Animator* a = titleAnim.get()) a->SetBool("Won", won);
    for (const Ref<Renderer>& r : renderers)
        if (Renderer* rr = r.get()) rr->SetSharedMaterial(won ? winMat : loseMat);
    // One record of every visit, whoever plays: the counters as this visit left them.
    Events::Emit("results", {{"won", won},
                             {"score", score ? score->text : std::string()},
                             {"Tournament", Prefs::GetInt("Tournament")},
                             {"Tournament Match Number", Prefs::GetInt("Tournament Match Number")},
                             {"Match", Prefs::GetInt("Match")},
                             {"Diamonds", Prefs::GetInt("Diamonds")}});
}

// Numbers the bracket's slots. Slot 0 is the player, slot 1 the opponent just beaten, m; the two
// still to be met get m + 1 and m + 2, the rest random numbers. With m = 4, a semi of 3 and a
// winning top of 5, slots 1, 3 and 5 hold 4, 5 and 6.
void DanceScene::SetCharacterData() {
    Prefs::Batch together;  // a ladder is saved whole or not at all
    const int m = Prefs::GetInt("Match");
    const char* layers[] = {"Middle Layer Player Opponent", "Middle Layer Top Character", "Middle Layer Bottom Character",
                            "Middle Layer Winner"};
    // Adding 0 or 1 picks one of a pair: slot 2 or 3, 4 or 5, 6 or 7. For the last key the 0 or 1
    // itself says whether top or bottom wins.
    const int base[] = {2, 4, 6, 0};
    for (int i = 0; i < 4; ++i) Prefs::SetInt(layers[i], base[i] + Random::Range(0, 2));
    Prefs::SetInt(OpponentKey(1), m);
    const int q = Random::Range(0, kLadderDraw);
    const int semi = Prefs::GetInt("Middle Layer Player Opponent");
    Prefs::SetInt(OpponentKey(2), semi == 2 ? m + 1 : q);
    Prefs::SetInt(OpponentKey(3), semi == 3 ? m + 1 : q);
    for (int slot = 4; slot < kSlots; ++slot) Prefs::SetInt(OpponentKey(slot), Random::Range(0, kLadderDraw));
    const int finalist = Prefs::GetInt(Prefs::GetInt("Middle Layer Winner") == 0 ? "Middle Layer Top Character"
                                                                                 : "Middle Layer Bottom Character");
    // Has to follow the loop over the later slots, which would overwrite it with a random number.
    Prefs::SetInt(OpponentKey(finalist), m + 2);
}

void DanceScene::LoadCharacters() {
    if (!playerPrefab || !opponentPrefab) return;
    // Stops at the shorter of the two, so no key past the ladder is read.
    const std::size_t places = std::min<std::size_t>(characters.size(), kSlots);
    for (std::size_t slot = 0; slot < places; ++slot) {
        const Transform* at = characters[slot].get();
        SceneObject* copy = nullptr;
        if (slot == 0) {
            copy = SpawnAt(playerPrefab, at);
            Disable<match::Player>(copy);
        } else {
            const int k = Prefs::GetInt(OpponentKey(static_cast<int>(slot)));
            copy = SpawnAt(opponentPrefab, at);
            if (auto* look = copy ? copy->GetComponent<ModifyOutfit>() : nullptr) look->Initialize(k);
            Disable<match::Opponent>(copy);
        }
        if (Animator* a = copy ? copy->GetComponent<Animator>() : nullptr) a->SetController(idle);
    }
}

void DanceScene::OnTick() {
    Image* b = bar.get();
    // Adds this frame's share of duration: with 4 s and a 0.02 s frame that is 0.005, a full bar
    // after about 200 frames.
    if (b) b->SetFillAmount(b->fillAmount() + Time::deltaTime() / duration);
    const bool tapped = Input::PointerDown();
    const bool full = b && b->fillAmount() >= 1.f;
    SceneObject* info = tournamentInfo.get();
    // Continue opens the panel on a win, and the active panel then keeps this line from starting
    // it again.
    if ((tapped || full) && !(info && info->activeSelf())) StartRoutine(Continue());
    // Set only after the reveal, so the tap that opened the panel cannot also leave the scene.
    if (moveIndicator) {
        if (Transform* p = playerIndicator.get())
            p->SetPosition(Vector3::MoveTowards(p->position(), indicatorTarget, indicatorSpeed * Time::deltaTime()));
        if (tapped) StartRoutine(LoadScene(false));
    }
}

// A loss goes straight to the next scene. A won tournament shows the cup and ends with
// moveIndicator still false, so a tap does not leave and LoadBonus is the way on. Any other win
// reveals the bracket.
Routine DanceScene::Continue() {
    if (!won) {
        Scenes::Load(nextScene);
        co_return;
    }
    if (SceneObject* info = tournamentInfo.get()) info->SetActive(true);
    if (Animator* a = mainPanel.get()) a->SetTrigger("Fade");
    if (wonTournament) {
        if (CanvasGroup* g = tournamentGroup.get()) g->SetAlpha(0.f);
        if (CanvasGroup* g = cupGroup.get()) g->SetAlpha(1.f);
        PlayAll(cupConfetti);
        if (SceneObject* b = bonusButton.get()) b->SetActive(true);
        co_return;
    }
    // OnFirstRun has already counted this win, hence the - 1: the first win passes 0, the second
    // 1.
    StartRoutine(AssignTextures(Prefs::GetInt("Tournament Match Number") - 1));
    // The first reveal takes 2 + 1 + 1 + 1 delays, so the indicator sets off as the last picture
    // appears: 2.5 s with a revealDelay of 0.5.
    co_await Seconds(5.0 * revealDelay);
    moveIndicator = true;
}

RenderTexture* DanceScene::TextureOf(int slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= characterTextures.size()) return nullptr;
    return characterTextures[static_cast<std::size_t>(slot)];
}

// An image index out of range is ignored, while a slot out of range blanks the picture.
void DanceScene::Show(int image, int slot) {
    if (image < 0 || static_cast<std::size_t>(image) >= images.size()) return;
    if (Image* i = images[static_cast<std::size_t>(image)].get()) i->renderTexture = TextureOf(slot);
}

// Reveals the bracket picture by picture: 0 to 3 are the semi-finalists, 4 and 5 the finalists,
// shown only after the second win. The slots come from the keys SetCharacterData wrote.
Routine DanceScene::AssignTextures(int tournamentMatch) {
    const int top = Prefs::GetInt("Middle Layer Top Character");
    const int bottom = Prefs::GetInt("Middle Layer Bottom Character");
    // The indicator starts on targets[k - 1] and heads for targets[k]: from 0 to 1 after the first
    // win, from 1 to 2 after the second.
    const std::size_t k = tournamentMatch >= 1 ? 2 : 1;
    if (k < targets.size()) {
        if (Transform* t = targets[k].get()) indicatorTarget = t->position();
        if (Transform* from = targets[k - 1].get())
            if (Transform* p = playerIndicator.get()) p->SetPosition(from->position());
    }
    const double d = tournamentMatch > 0 ? 0.0 : revealDelay;
    co_await Seconds(2.0 * d);
    Show(0, 0);
    co_await Seconds(d);
    Show(1, Prefs::GetInt("Middle Layer Player Opponent"));
    co_await Seconds(d);
    Show(2, top);
    co_await Seconds(d);
    Show(3, bottom);
    if (tournamentMatch < 1) co_return;
    co_await Seconds(revealDelay);
    Show(4, 0);
    co_await Seconds(revealDelay);
    // The same test as in SetCharacterData, so the picture shows the finalist numbered m + 2
    // there.
    Show(5, Prefs::GetInt("Middle Layer Winner") == 0 ? top : bottom);
}

void DanceScene::LoadBonus() { StartRoutine(LoadScene(true)); }

Routine DanceScene::LoadScene(bool bonus) {
    if (Animator* a = transition.get()) a->SetTrigger("transition");
    // Gives the transition a quarter of a second before the load.
    co_await Seconds(0.25);
    if (bonus)
        Scenes::Load("Bonus");
    else
        Scenes::Load(nextScene);
}

// --- DanceSetup

void DanceSetup::Fields(FieldVisitor& f) {
    f("playerPosition", playerPosition);
    f("opponentPosition", opponentPosition);
    f("danceController", danceController);
}

void DanceSetup::OnCreate() {
    playerPrefab = LoadPrefab(DanceScene::kPlayerPrefab);
    opponentPrefab = LoadPrefab(DanceScene::kOpponentPrefab);
    if (!playerPrefab || !opponentPrefab) {
        Log::Warning(kNoPrefabs);
        return;
    }
    SceneObject* rival = SpawnAt(opponentPrefab, opponentPosition.get());
    Disable<match::Opponent>(rival);
    SceneObject* me = SpawnAt(playerPrefab, playerPosition.get());
    Disable<match::Player>(me);
    Animator* mine = me ? me->GetComponent<Animator>() : nullptr;
    Animator* theirs = rival ? rival->GetComponent<Animator>() : nullptr;
    if (mine) mine->SetController(danceController);
    if (theirs) theirs->SetController(danceController);
    // OnFirstRun sets "Type" on one of these two: the player's after a win, the opponent's after a
    // loss.
    if (DanceScene* scene = FindObjectOfType<DanceScene>(true)) {
        scene->player = mine;
        scene->opponent = theirs;
    }
    StopFirstParticles(me);
    StopFirstParticles(rival);
}

// --- Cup

void Cup::OnCreate() {
    for (const Ref<SceneObject>& c : cups)
        if (SceneObject* o = c.get()) o->SetActive(false);
    if (cups.empty()) return;
    const int count = static_cast<int>(cups.size());
    const int t = Prefs::GetInt("Tournament");
    // Tournaments past the last cup start over: with 3 cups, a count of 4 shows index 1.
    if (SceneObject* o = cups[static_cast<std::size_t>(((t % count) + count) % count)].get()) o->SetActive(true);
}

// --- RectFollowsPosition

void RectFollowsPosition::OnLateTick() {
    // Copies x and y in the late tick, after the frame's ordinary ticks have moved the object; z
    // is dropped.
    if (auto* r = GetComponent<UIRect>()) {
        Vector3 p = transform().localPosition();
        r->anchoredPosition = {p.x, p.y};
    }
}

}  // namespace progression
