; Built-in variables by their ids: 0 x, 14 id, 112 score, 107 room,
; 83 webgl_enabled, 200 os_type.
push.v self.0
call show_debug_message, 1
discard.v
push.v self.14
call show_debug_message, 1
discard.v
push.v self.112
call show_debug_message, 1
discard.v
push.v self.107
call show_debug_message, 1
discard.v
push.v self.83
call show_debug_message, 1
discard.v
push.v self.200
call show_debug_message, 1
discard.v
