// The screen mapping the run loop hands input at start-up: window points to
// room coordinates through the view ports, and to GUI coordinates through the
// inverse of the GUI pass's transform (GUI size, application-surface
// placement, maximised GUI).
#pragma once

class InputScreenMapping;

const InputScreenMapping& Run_InputMapping();
