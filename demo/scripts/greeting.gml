// scr_greeting(name): the demo's greeting for name.
return "Hello from " + argument0 + "!";
