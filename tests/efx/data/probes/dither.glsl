#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// Red from "Pattern1", green from "Pattern2", blue from "Texture".
uniform sampler2D Texture;
uniform sampler2D Pattern1;
uniform sampler2D Pattern2;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    gl_FragColor = vec4(texture2D(Pattern1, uv).r, texture2D(Pattern2, uv).g, texture2D(Texture, uv).b,
                        1.0) * Color + vec4(0.0, 0.0, 0.0, step(Treshold, -1.0) + step(Size.x, -1.0));
}
