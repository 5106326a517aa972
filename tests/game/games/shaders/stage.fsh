// The texture on its own stage (set by texture_set_stage) times the base
// texture (the rectangle has none: the blank white one).
precision mediump float;
uniform sampler2D tw_BaseTexture;
uniform sampler2D u_second;
void main()
{
    gl_FragColor = texture2D(u_second, vec2(0.5)) * texture2D(tw_BaseTexture, vec2(0.5));
}
