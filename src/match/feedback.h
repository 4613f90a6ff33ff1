// Small effects that give the match its feel: praise for a well-timed serve, the
// trail under the finger, the referee watching the ball, billboards, rising and
// self-removing effects, and random pitch for the racket sounds. None of them
// touches the score.
//
// Each group has its own header; this one gathers them for code that wants them all.
#pragma once

#include "match/effect_motion.h"
#include "match/encouraging_text.h"
#include "match/facing.h"
#include "match/finger_trail.h"
#include "match/random_pitch.h"
