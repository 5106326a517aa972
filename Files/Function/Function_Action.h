// The action group ("Action.."): the action_ built-ins that the visual
// actions of a game compile to. Each composes the operations of another area
// (motion and instance commands, paths, planners, rooms, timelines, score,
// lives and health, dialogs, sounds, particles, drawing) and adds its
// argument order, the relative rule, defaults and messages.
//
// The relative rule: after action_set_relative(1) (g_Object.actionRelative,
// cleared for every event), the position arguments of the actions that take
// one are offsets from the calling instance's x and y, and the values of the
// setters that support it are added to the current value.
#pragma once

// Registers the 136 built-ins.
void InitActionFunctions();
